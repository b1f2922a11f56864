#!/usr/bin/python3
"""Writes a dielectric resonator standing on a substrate in a WR-90, meshed
by gmsh, as a QUENVAR data set and as a GetDP problem on the same mesh.

The guide runs along z from port 0 at z = -25 mm to port 1 at z = 25 mm
(x in [0, a], y in [0, b]). A substrate of eps_r 2.2, 0.8 mm thick, lies on
the broad wall y = 0 across the whole width, z from -10 to 10 mm; on it
stands a cylinder of eps_r 10, radius 3 mm, 3 mm high, its axis along y at
x = a/2, z = 0. The three volumes are fragmented by OpenCASCADE, so that
the regions share the nodes of their interfaces; along the cylinder's
bottom rim air, substrate and cylinder meet.

    /usr/bin/python3 resonator_on_layer_model.py FOLDER --lc MM [--freq GHZ ...]
        [--eps-cylinder EPS] [--eps-substrate EPS]

writes into FOLDER resonator.dat with its side files (air property 1, the
cylinder 4, the substrate 5), resonator.msh (volume groups 1 air, 2
cylinder, 3 substrate; node k of the data set is the k-th smallest node
tag), resonator.pro with model_data.pro and model.json, as
examples/gmsh/dielectric_models.py does; run_getdp.py solves the GetDP
problem.
"""

import argparse
import json
import os
import sys

sys.dont_write_bytecode = True
GMSH_EXAMPLES = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "examples", "gmsh")
sys.path.insert(0, GMSH_EXAMPLES)
import eplane_models as em  # noqa: E402
from eplane_models import A, ARM, B, ORDER_WORDS, PEC, PORT0, PORT1  # noqa: E402
from make_waveguide import cross, dot, node_lines, number, sub  # noqa: E402

MM = 1e-3
LAYER_T = 0.8 * MM    # substrate thickness
LAYER_L = 20 * MM     # substrate length along z
PUCK_R = 3 * MM       # cylinder radius
PUCK_H = 3 * MM       # cylinder height
EPS_PUCK = 10.0      # the defaults; --eps-cylinder and --eps-substrate
EPS_LAYER = 2.2

AIR, PUCK, LAYER = 1, 2, 3          # gmsh volume groups
PROPERTY = {AIR: 1, PUCK: 4, LAYER: 5}  # QUENVAR properties (2 and 3 are the ports)
NAME = "resonator"


def title():
    return ("WR-90 from -25 to 25 mm along z with a cylinder of eps_r %g, radius %g mm, %g mm high, at x = a/2, "
         "z = 0 on a substrate of eps_r %g, %g mm thick, across the width from z = -%g to %g mm"
            % (EPS_PUCK, PUCK_R / MM, PUCK_H / MM, EPS_LAYER, LAYER_T / MM, LAYER_L / 2 / MM, LAYER_L / 2 / MM))


def mesh_model(lc, msh_path):
    gmsh = em.start_gmsh("resonator_on_layer_model", NAME)
    try:
        occ = gmsh.model.occ
        guide = occ.addBox(0.0, 0.0, -ARM, A, B, 2 * ARM)
        layer = occ.addBox(0.0, 0.0, -LAYER_L / 2, A, LAYER_T, LAYER_L)
        puck = occ.addCylinder(A / 2, LAYER_T, 0.0, 0.0, PUCK_H, 0.0, PUCK_R)
        occ.fragment([(3, guide)], [(3, layer), (3, puck)])
        occ.synchronize()
        region_of = {}
        for _, tag in gmsh.model.getEntities(3):
            x0, y0, z0, x1, y1, z1 = gmsh.model.getBoundingBox(3, tag)
            if y1 < LAYER_T + 1e-6:
                region_of[tag] = LAYER
            elif y0 > LAYER_T - 1e-6 and x1 - x0 < 2 * PUCK_R + 1e-5:
                region_of[tag] = PUCK
            else:
                region_of[tag] = AIR
        if sorted(set(region_of.values())) != [AIR, PUCK, LAYER]:
            raise RuntimeError("the fragments are not air, cylinder and substrate: %s" % region_of)
        groups = {}
        for _, tag in gmsh.model.getEntities(2):
            volumes, _ = gmsh.model.getAdjacencies(2, tag)
            if len(volumes) == 1:
                groups.setdefault(em.through_classify(gmsh.model.getBoundingBox(2, tag)), []).append(tag)
        for group, name in ((AIR, "Air"), (PUCK, "Cylinder"), (LAYER, "Substrate")):
            gmsh.model.addPhysicalGroup(3, [t for t, r in region_of.items() if r == group], group)
            gmsh.model.setPhysicalName(3, group, name)
        names = {PORT0: "Port0", PORT1: "Port1", PEC: "PEC"}
        for group, tags in sorted(groups.items()):
            gmsh.model.addPhysicalGroup(2, tags, group)
            gmsh.model.setPhysicalName(2, group, names[group])
        where = em.generate_mesh(gmsh, msh_path, lc)
        tetrahedra = []
        for tag, region in sorted(region_of.items()):
            tetrahedra += [t + [region] for t in em.element_nodes(gmsh, 3, tag)]
        faces = {}
        for group, tags in groups.items():
            for tag in tags:
                faces.setdefault(group, []).extend(em.element_nodes(gmsh, 2, tag))
    finally:
        gmsh.finalize()
    used = sorted({n for t in tetrahedra for n in t[:4]})
    renumber = {tag: k + 1 for k, tag in enumerate(used)}
    positions = [where[tag] for tag in used]
    for t in tetrahedra:
        t[:4] = [renumber[n] for n in t[:4]]
        p = [positions[n - 1] for n in t[:4]]
        if dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0]))) < 0:
            t[1], t[2] = t[2], t[1]
    faces = {g: [[renumber[n] for n in t] for t in ts] for g, ts in faces.items()}
    return positions, tetrahedra, faces


def quenvar_files(positions, tetrahedra, faces, lc, frequencies):
    main = []
    out = main.append
    out("// %s;" % title())
    out("// gmsh first-order tetrahedra of size %g mm (the same mesh as %s.msh), order 2" % (lc / MM, NAME))
    out("// by CreateHONodes; written by tests/app/resonator_on_layer_model.py. Run it with: quenvar %s" % NAME)
    out("")
    out("// Mesh vertices in metres (node k is the k-th smallest node tag of %s.msh)." % NAME)
    node_lines(out, positions)
    for region, what in ((AIR, "Vacuum"), (PUCK, "The cylinder"), (LAYER, "The substrate")):
        out("// %s." % what)
        eps = {AIR: 1.0, PUCK: EPS_PUCK, LAYER: EPS_LAYER}[region]
        out("PROPERTIES[%d].REAL_ELECTRIC_PERMITTIVITY = %s;" % (PROPERTY[region], number(eps)))
        out("PROPERTIES[%d].REAL_MAGNETIC_PERMEABILITY = 1.0;" % PROPERTY[region])
    out("")
    em.te10_port_lines(out, em.through_ports(ARM))
    out("")
    out("ProblemType = E3D;")
    out("ProblemType = %s;" % ORDER_WORDS[2])
    out("ProblemType = 2pr;")
    out("ProblemType = CreateHONodes;")
    out("")
    out("// Perfectly conducting walls.")
    for t in faces.get(PEC, []):
        out("PEC = Wall([%d, %d, %d]);" % tuple(t))
    out("")
    out("// Fix the walls, number the equations and open the assembly.")
    out("ElementsGroup = Guide;")
    out("")
    em.sweep_lines(out, frequencies)
    volume = ["// Volume elements of %s.dat: vacuum (1), the cylinder (4), the substrate (5)." % NAME]
    for t in tetrahedra:
        volume.append("VE(%d, %d, %d, %d, %d);" % (t[0], t[1], t[2], t[3], PROPERTY[t[4]]))
    ports, projections = em.port_statements("// Port faces: port 0 (excited), port 1.",
                                            lambda group: faces.get(group, []))
    return {NAME + ".dat": main, NAME + "-1.dat": volume, NAME + "-2.dat": ports, NAME + "-5.dat": projections}


def getdp_problem():
    """eplane_models.pro with the substrate as a second dielectric region."""
    with open(os.path.join(GMSH_EXAMPLES, "eplane_models.pro")) as f:
        text = f.read()
    for old, new in (("  Piece = Region[2];\n", "  Piece = Region[2];\n  Layer = Region[3];\n"),
                     ("Vol = Region[{Air, Piece}];", "Vol = Region[{Air, Piece, Layer}];"),
                     ("  epsr[Air] = 1;\n", "  epsr[Air] = 1;\n  epsr[Layer] = %r;\n" % EPS_LAYER)):
        if text.count(old) != 1:
            raise RuntimeError("eplane_models.pro has no single %r" % old)
        text = text.replace(old, new)
    return text


def main():
    global EPS_PUCK, EPS_LAYER
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--lc", required=True, help="mesh size in mm")
    parser.add_argument("--freq", type=float, nargs="+", metavar="GHZ", default=[9.0, 10.0, 11.0])
    parser.add_argument("--eps-cylinder", type=float, default=EPS_PUCK, help="the cylinder's eps_r")
    parser.add_argument("--eps-substrate", type=float, default=EPS_LAYER, help="the substrate's eps_r")
    args = parser.parse_args()
    EPS_PUCK, EPS_LAYER = args.eps_cylinder, args.eps_substrate
    lc = em.parse_lc(args.lc)
    os.makedirs(args.folder, exist_ok=True)
    positions, tetrahedra, faces = mesh_model(lc, os.path.join(args.folder, NAME + ".msh"))
    files = quenvar_files(positions, tetrahedra, faces, lc, args.freq)
    files["model_data.pro"] = (["// Model data of %s.pro, written by resonator_on_layer_model.py." % NAME,
                                "// %s;" % title(), "// gmsh mesh size %g mm." % (lc / MM),
                                "DefineConstant[ freq = %r ];" % (args.freq[0] * 1e9),
                                "EpsRe = %r;  // the cylinder" % EPS_PUCK, "EpsIm = 0.0;"]
                               + em.getdp_waveguide_ports(em.through_ports(ARM)) + ["HasABC = 0;"])
    em.write(args.folder, files)
    with open(os.path.join(args.folder, NAME + ".pro"), "w") as f:
        f.write(getdp_problem())
    info = {"model": "resonator-on-layer", "name": NAME, "lc_mm": lc / MM, "frequencies_ghz": args.freq,
            "eps_r": {"cylinder": EPS_PUCK, "substrate": EPS_LAYER}, "nodes": len(positions), "tetrahedra": len(tetrahedra),
            "regions": {name: sum(1 for t in tetrahedra if t[4] == g)
                        for g, name in ((AIR, "air"), (PUCK, "cylinder"), (LAYER, "substrate"))}}
    with open(os.path.join(args.folder, "model.json"), "w") as f:
        json.dump(info, f, indent=1)
        f.write("\n")
    print("%s: %d nodes, %d tetrahedra %s -> %s" % (NAME, len(positions), len(tetrahedra), info["regions"],
                                                   args.folder))


if __name__ == "__main__":
    main()
