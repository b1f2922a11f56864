#!/usr/bin/python3
"""Writes reference models of dielectric pieces in a WR-90, meshed by gmsh,
as a QUENVAR data set and as a GetDP problem on the same mesh.

The guide runs along z from port 0 at z = -25 mm to port 1 at z = 25 mm
(x in [0, a], y in [0, b], a = 22.86 mm, b = 10.16 mm; the TE10 field
points along y). The piece is fragmented with the guide by OpenCASCADE, so
the air and the piece share the nodes of their interface in the mesh:

  block   a box of eps_r EPS standing on the broad wall y = 0, x from
          a/2 - 3 mm to a/2 + 3 mm, z from -3 to 3 mm, b/2 high
          (--full-height: b high, from wall to wall, the field tangential
          to every face of the interface).
  layer   a layer of eps_r EPS on the broad wall y = 0 across the whole
          width, 2 mm thick, z from -5 to 5 mm.
  puck    a cylinder of eps_r EPS standing on the broad wall y = 0, its
          axis along y at x = a/2, z = 0, radius 3 mm, 4 mm high.
  sphere  a free-standing sphere of eps_r EPS, radius 3 mm, at the centre
          of the guide (a/2, b/2, 0).

EPS is 4 unless --eps gives another; --loss-tangent T (eps'' = T eps') or
--eps-imag E makes it lossy: eps_r = eps' + j eps'' in QUENVAR's
e^(-jwt) convention, loss a positive imaginary part. --lc-inside MM meshes
the piece (its volume, faces, edges and corners) finer than --lc.

    /usr/bin/python3 dielectric_models.py MODEL FOLDER --lc MM [options]

writes into FOLDER (created when missing) the files eplane_models.py
writes (NAME.dat and its side files, NAME.msh, NAME.pro with
model_data.pro, model.json), NAME the model's name. The .msh file has the
physical groups 1 air, 2 the piece, 10 port 0, 11 port 1, 20 conducting
walls; the QUENVAR data set gives the air property 1 and the piece
property 4. Without --doubled the data set shares the interface nodes as
gmsh does (node k is the k-th smallest node tag of NAME.msh). With
--doubled the piece has its own copies of the interface nodes, numbered
after the mesh's nodes in the order of the originals, its tetrahedra and
wall faces use them, NAME-3.dat ties each interface triangle of the air to
its copy (CE statements) and the MakeContact pass reads it. --order sets
QUENVAR's element order (1 to 4); GetDP always solves with second-order
edge elements. S parameters are defined as in eplane_models.py.
"""

import argparse
import json
import os
import shutil
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import eplane_models as em  # noqa: E402
from eplane_models import A, ARM, B, ORDER_WORDS, PEC, PORT0, PORT1  # noqa: E402
from make_waveguide import cross, dot, node_lines, number, sub  # noqa: E402

AIR = 1      # physical group of the air and QUENVAR's vacuum property
PIECE = 2    # physical group of the dielectric piece
DIELECTRIC = 4  # QUENVAR property of the piece (2 and 3 are the ports)

MM = 1e-3
BLOCK_W = 6 * MM      # width of the block along x
BLOCK_L = 6 * MM      # length of the block along z
LAYER_T = 2 * MM      # thickness of the layer
LAYER_L = 10 * MM     # length of the layer along z
PUCK_R = 3 * MM       # radius of the puck
PUCK_H = 4 * MM       # height of the puck
SPHERE_R = 3 * MM     # radius of the sphere

MODELS = ("block", "layer", "puck", "sphere")
DEFAULT_FREQUENCIES = [8.5, 10.0, 11.5]


def build_piece(gmsh, model, full_height):
    """The guide fragmented with the piece: (air volumes, piece volumes)."""
    occ = gmsh.model.occ
    guide = occ.addBox(0.0, 0.0, -ARM, A, B, 2 * ARM)
    if model == "block":
        height = B if full_height else B / 2
        piece = occ.addBox(A / 2 - BLOCK_W / 2, 0.0, -BLOCK_L / 2, BLOCK_W, height, BLOCK_L)
    elif model == "layer":
        piece = occ.addBox(0.0, 0.0, -LAYER_L / 2, A, LAYER_T, LAYER_L)
    elif model == "puck":
        piece = occ.addCylinder(A / 2, 0.0, 0.0, 0.0, PUCK_H, 0.0, PUCK_R)
    else:
        piece = occ.addSphere(A / 2, B / 2, 0.0, SPHERE_R)
    _, pieces = occ.fragment([(3, guide)], [(3, piece)])
    occ.synchronize()
    inside = sorted({tag for dim, tag in pieces[1] if dim == 3})
    air = sorted(tag for _, tag in gmsh.model.getEntities(3) if tag not in inside)
    return air, inside


def closure(gmsh, volumes):
    """The entities (dim, tag) of the volumes and of their faces, edges and
    corners."""
    found = {(3, v) for v in volumes}
    layer = [(3, v) for v in volumes]
    for _ in range(3):
        layer = gmsh.model.getBoundary(layer, combined=False, oriented=False, recursive=False)
        layer = list({(d, abs(t)) for d, t in layer})
        found.update(layer)
    return found


class DielectricMesh:
    def __init__(self):
        self.positions = []     # node k + 1 at positions[k]
        self.tetrahedra = []    # [n1, n2, n3, n4, region], node ids from 1
        self.faces = {}         # group -> [(triangle, region of its tetrahedron)]
        self.interface = []     # interface triangles (node ids)
        self.tags = []          # node k + 1 is gmsh node tags[k]


def mesh_model(model, lc, lc_piece, full_height, msh_path):
    gmsh = em.start_gmsh("dielectric_models", model)
    try:
        air, inside = build_piece(gmsh, model, full_height)
        region_of = {v: AIR for v in air}
        region_of.update({v: PIECE for v in inside})
        groups = {}
        interface = []
        for _, tag in gmsh.model.getEntities(2):
            volumes, _ = gmsh.model.getAdjacencies(2, tag)
            volumes = [int(v) for v in volumes]
            if len(volumes) == 2:
                interface.append(tag)
                continue
            if len(volumes) != 1:
                raise RuntimeError("surface %d bounds %d volumes" % (tag, len(volumes)))
            group = em.through_classify(gmsh.model.getBoundingBox(2, tag))
            groups.setdefault(group, []).append((tag, region_of[volumes[0]]))
        gmsh.model.addPhysicalGroup(3, air, AIR)
        gmsh.model.setPhysicalName(3, AIR, "Air")
        gmsh.model.addPhysicalGroup(3, inside, PIECE)
        gmsh.model.setPhysicalName(3, PIECE, "Piece")
        names = {PORT0: "Port0", PORT1: "Port1", PEC: "PEC"}
        for group, tags in sorted(groups.items()):
            gmsh.model.addPhysicalGroup(2, [t for t, _ in tags], group)
            gmsh.model.setPhysicalName(2, group, names[group])
        if lc_piece is None:
            where = em.generate_mesh(gmsh, msh_path, lc)
        else:
            fine = closure(gmsh, inside)
            where = em.generate_mesh(gmsh, msh_path, lc, min(lc, lc_piece),
                                     lambda dim, tag, x, y, z, *_: lc_piece if (dim, tag) in fine else lc)
        tetrahedra = []
        for tag in air + inside:
            types, _, nodes = gmsh.model.mesh.getElements(3, tag)
            for kind, flat in zip(types, nodes):
                if kind != 4:
                    raise RuntimeError("gmsh gave volume elements of type %d" % kind)
                tetrahedra += [[int(n) for n in flat[i:i + 4]] + [region_of[tag]]
                               for i in range(0, len(flat), 4)]

        def triangles(tag):
            types, _, nodes = gmsh.model.mesh.getElements(2, tag)
            found = []
            for kind, flat in zip(types, nodes):
                if kind != 2:
                    raise RuntimeError("gmsh gave surface elements of type %d" % kind)
                found += [[int(n) for n in flat[i:i + 3]] for i in range(0, len(flat), 3)]
            return found
        faces = {group: [(t, region) for tag, region in tags for t in triangles(tag)]
                 for group, tags in groups.items()}
        interface_triangles = [t for tag in interface for t in triangles(tag)]
    finally:
        gmsh.finalize()

    mesh = DielectricMesh()
    used = sorted({n for t in tetrahedra for n in t[:4]})
    renumber = {tag: k + 1 for k, tag in enumerate(used)}
    mesh.tags = used
    mesh.positions = [where[tag] for tag in used]
    for t in tetrahedra:
        t[:4] = [renumber[n] for n in t[:4]]
        p = [mesh.positions[n - 1] for n in t[:4]]
        if dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0]))) < 0:
            t[1], t[2] = t[2], t[1]
    mesh.tetrahedra = tetrahedra
    mesh.faces = {g: [([renumber[n] for n in t], r) for t, r in ts] for g, ts in faces.items()}
    mesh.interface = [[renumber[n] for n in t] for t in interface_triangles]
    return mesh


def double_interface(mesh):
    """Gives the piece its own copies of the interface nodes, numbered after
    the mesh's nodes: {original id: copy id}."""
    on_interface = sorted({n for t in mesh.interface for n in t})
    copy = {n: len(mesh.positions) + k + 1 for k, n in enumerate(on_interface)}
    mesh.positions = mesh.positions + [mesh.positions[n - 1] for n in on_interface]
    for t in mesh.tetrahedra:
        if t[4] == PIECE:
            t[:4] = [copy.get(n, n) for n in t[:4]]
    mesh.faces = {g: [([copy.get(n, n) for n in t] if r == PIECE else t, r) for t, r in ts]
                  for g, ts in mesh.faces.items()}
    return copy


def describe(model, full_height, eps, lc_piece):
    material = "eps_r %s" % format_eps(eps)
    if model == "block":
        what = ("a block of %s, %g x %g x %g mm (x, y, z), on the broad wall y = 0 at x = a/2, z = 0"
                % (material, BLOCK_W / MM, (B if full_height else B / 2) / MM, BLOCK_L / MM))
    elif model == "layer":
        what = ("a layer of %s, %g mm thick, on the broad wall y = 0, z from -%g to %g mm"
                % (material, LAYER_T / MM, LAYER_L / 2 / MM, LAYER_L / 2 / MM))
    elif model == "puck":
        what = ("a cylinder of %s, radius %g mm, %g mm high, on the broad wall y = 0 at x = a/2, z = 0"
                % (material, PUCK_R / MM, PUCK_H / MM))
    else:
        what = "a sphere of %s, radius %g mm, at the guide's centre" % (material, SPHERE_R / MM)
    if lc_piece is not None:
        what += ", meshed at %g mm" % (lc_piece / MM)
    return "WR-90 from -%g to %g mm along z with %s" % (ARM / MM, ARM / MM, what)


def format_eps(eps):
    if eps.imag == 0:
        return "%g" % eps.real
    return "%g + j%g" % (eps.real, eps.imag)


def quenvar_files(name, mesh, lc, frequencies, eps, order, doubled, title):
    main = []
    out = main.append
    out("// %s;" % title)
    out("// gmsh first-order tetrahedra of size %g mm (the same mesh as %s.msh), order %d"
        % (lc * 1e3, name, order))
    out("// by CreateHONodes; written by dielectric_models.py. Run it with: quenvar %s" % name)
    out("")
    if doubled:
        out("// Mesh vertices in metres (node k is the k-th smallest node tag of %s.msh, up to" % name)
        out("// node %d), then the piece's copies of its interface vertices."
            % (len(mesh.positions) - len(doubled)))
    else:
        out("// Mesh vertices in metres (node k is the k-th smallest node tag of %s.msh)." % name)
    node_lines(out, mesh.positions)
    out("// Vacuum.")
    out("PROPERTIES[%d].REAL_ELECTRIC_PERMITTIVITY = 1.0;" % AIR)
    out("PROPERTIES[%d].REAL_MAGNETIC_PERMEABILITY = 1.0;" % AIR)
    out("// The dielectric piece.")
    out("PROPERTIES[%d].REAL_ELECTRIC_PERMITTIVITY = %s;" % (DIELECTRIC, number(eps.real)))
    if eps.imag != 0:
        out("PROPERTIES[%d].IMAG_ELECTRIC_PERMITTIVITY = %s;" % (DIELECTRIC, number(eps.imag)))
    out("PROPERTIES[%d].REAL_MAGNETIC_PERMEABILITY = 1.0;" % DIELECTRIC)
    out("")
    out("// TE10 ports: COMPLEX_IBC = [port number, x of the corner O],")
    out("// COMPLEX_IBC_2o = [y, z of O], COMPLEX_NEUMANN_FLOW = [corner at the end")
    out("// of the height b (field direction), corner at the end of the width a].")
    for port, prop, o, cb, ca in em.through_ports(ARM):
        out("PROPERTIES[%d].COMPLEX_IBC = [%d, %s];" % (prop, port, number(o[0])))
        out("PROPERTIES[%d].COMPLEX_IBC_2o = [%s, %s];" % (prop, number(o[1]), number(o[2])))
        out("PROPERTIES[%d].COMPLEX_NEUMANN_FLOW = [%s];" % (prop, ", ".join(number(c) for c in cb + ca)))
    out("")
    out("ProblemType = E3D;")
    out("ProblemType = %s;" % ORDER_WORDS[order])
    out("ProblemType = %dpr;" % em.THREADS)
    out("ProblemType = CreateHONodes;")
    if doubled:
        out("// Tie the piece to the air across their interface (%s-3.dat)." % name)
        out("ProblemType = MakeContact;")
    out("")
    out("// Perfectly conducting walls.")
    for t, _ in mesh.faces.get(PEC, []):
        out("PEC = Wall([%d, %d, %d]);" % tuple(t))
    out("")
    out("// Fix the walls, number the equations and open the assembly.")
    out("ElementsGroup = Guide;")
    out("")
    em.sweep_lines(out, frequencies)

    volume = ["// Volume elements of %s.dat: the tetrahedra of gmsh, vacuum (%d) and the piece (%d)."
              % (name, AIR, DIELECTRIC)]
    for t in mesh.tetrahedra:
        volume.append("VE(%d, %d, %d, %d, %d);" % (t[0], t[1], t[2], t[3],
                                                  DIELECTRIC if t[4] == PIECE else AIR))
    ports = ["// Port faces: port 0 (excited), port 1."]
    projections = ["// Solve, then project the field on the mode of each port.",
                   "LinearSolver Diagonal = Quasi_Minimal_Residual(%d, %d, %s);"
                   % (em.MAX_ITERATIONS, em.PRINT_INTERVAL, em.TOLERANCE),
                   "Field.Solve(System);"]
    for group, prop in ((PORT0, em.PROP_PORT0), (PORT1, em.PROP_PORT1)):
        for t, _ in mesh.faces.get(group, []):
            ports.append("RWP(%d, %d, %d, %d);" % (t[0], t[1], t[2], prop))
            projections.append("PRWP(%d, %d, %d, %d);" % (t[0], t[1], t[2], prop))
    files = {name + ".dat": main, name + "-1.dat": volume, name + "-2.dat": ports,
             name + "-5.dat": projections}
    if doubled:
        contact = ["// Contact across the interface: the air's triangle, then the piece's copy."]
        for t in mesh.interface:
            contact.append("CE = Contact([%d, %d, %d, %d, %d, %d]);"
                           % tuple(t + [doubled[n] for n in t]))
        files[name + "-3.dat"] = contact
    return files


def getdp_data(name, frequencies, lc, eps, title):
    return ["// Model data of %s.pro, written by dielectric_models.py." % name,
            "// %s;" % title,
            "// gmsh mesh size %g mm." % (lc * 1e3),
            "DefineConstant[ freq = %s ];  // Hz; getdp ... -setnumber freq F" % repr(frequencies[0] * 1e9),
            "EpsRe = %r;  // the piece's eps_r = EpsRe + j EpsIm in the e^(-jwt) convention" % eps.real,
            "EpsIm = %r;" % eps.imag] + em.getdp_waveguide_ports(em.through_ports(ARM)) + ["HasABC = 0;"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("model", choices=MODELS)
    parser.add_argument("folder")
    parser.add_argument("--lc", required=True, help="mesh size in mm")
    parser.add_argument("--lc-inside", type=float, metavar="MM", help="mesh size of the piece in mm")
    parser.add_argument("--freq", type=float, nargs="+", metavar="GHZ",
                        help="frequencies in GHz (default 8.5 10 11.5)")
    parser.add_argument("--eps", type=float, default=4.0, help="real part of the piece's eps_r")
    loss = parser.add_mutually_exclusive_group()
    loss.add_argument("--loss-tangent", type=float, help="eps'' / eps' of the piece")
    loss.add_argument("--eps-imag", type=float, help="imaginary part eps'' of the piece's eps_r")
    parser.add_argument("--full-height", action="store_true", help="block: from wall to wall")
    parser.add_argument("--order", type=int, choices=(1, 2, 3, 4), default=2,
                        help="QUENVAR's element order (GetDP: second-order edge elements)")
    parser.add_argument("--doubled", action="store_true",
                        help="the piece's own interface nodes, tied to the air's by contact")
    args = parser.parse_args()
    if args.full_height and args.model != "block":
        parser.error("--full-height is an option of the block")
    lc = em.parse_lc(args.lc)
    lc_piece = None if args.lc_inside is None else args.lc_inside * MM
    frequencies = args.freq or DEFAULT_FREQUENCIES
    imag = args.eps_imag if args.eps_imag is not None else (args.loss_tangent or 0.0) * args.eps
    eps = complex(args.eps, imag)
    name = args.model
    os.makedirs(args.folder, exist_ok=True)
    mesh = mesh_model(args.model, lc, lc_piece, args.full_height, os.path.join(args.folder, name + ".msh"))
    mesh_nodes = len(mesh.positions)
    doubled = double_interface(mesh) if args.doubled else None
    title = describe(args.model, args.full_height, eps, lc_piece)
    files = quenvar_files(name, mesh, lc, frequencies, eps, args.order, doubled, title)
    files["model_data.pro"] = getdp_data(name, frequencies, lc, eps, title)
    em.write(args.folder, files)
    here = os.path.dirname(os.path.realpath(__file__))
    shutil.copyfile(os.path.join(here, "eplane_models.pro"), os.path.join(args.folder, name + ".pro"))
    info = {"model": args.model, "name": name, "lc_mm": lc * 1e3,
            "lc_piece_mm": args.lc_inside, "frequencies_ghz": frequencies,
            "eps_r": [eps.real, eps.imag], "full_height": args.full_height, "order": args.order,
            "doubled": args.doubled, "nodes": len(mesh.positions), "mesh_nodes": mesh_nodes,
            "tetrahedra": len(mesh.tetrahedra),
            "piece_tetrahedra": sum(1 for t in mesh.tetrahedra if t[4] == PIECE),
            "interface_triangles": len(mesh.interface),
            "faces": {str(g): len(t) for g, t in sorted(mesh.faces.items())}}
    with open(os.path.join(args.folder, "model.json"), "w") as f:
        json.dump(info, f, indent=1)
        f.write("\n")
    print("%s: %d nodes, %d tetrahedra (%d in the piece), %d interface triangles -> %s"
          % (args.model, len(mesh.positions), len(mesh.tetrahedra), info["piece_tetrahedra"],
             len(mesh.interface), args.folder))


if __name__ == "__main__":
    main()
