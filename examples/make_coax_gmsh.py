#!/usr/bin/env python3
"""Writes a sector of the straight matched coaxial line, meshed by gmsh.

The line is make_coax.py's (inner radius 1.5 mm, outer radius 3.5 mm, along
z from 0 to L, a TEM port at each end, perfect conductors). The sector
of ANGLE degrees (--angle, 90 by default) between the azimuths 90 - ANGLE
and 90 degrees (for 90: 0 <= azimuth <= 90) is meshed by gmsh (the Python
module of the Debian package python3-gmsh) into first-order tetrahedra of
size LC; the program makes them second-order elements (CreateHONodes). The
two planes that bound the sector are meshed unlike each other, as a mesher
does that is not asked for a periodic mesh: one of them (--finer, the
plane at azimuth 90 - ANGLE by default) at LC / RATIO (--ratio, 2 by
default), so that most nodes of the one plane have no node at their place
on the other.

With --planes periodic (the default) the plane at azimuth 90 - ANGLE
(slaves; y = 0 at 90 degrees) is tied to the plane x = 0 (masters) by the
rotational periodic pair: the sector stands for the whole line. With
--planes pmc both planes are magnetic walls: the sector is a part of the
whole line cut by its symmetry planes. Both give the whole line's answer.

    python3 make_coax_gmsh.py [--lc MM] [--finer slave|master]
                              [--planes periodic|pmc] [--angle DEG]
                              [--ratio R] [--length L] [--frequency F]
                              FOLDER

writes into FOLDER, which it creates when needed, the files of
make_coax.py's sector or quarter: coax.dat, coax-1.dat, coax-2.dat,
coax-5.dat and, with periodic planes, coax-7.dat. gmsh runs on one thread,
so that the mesh is the same on every run of one gmsh version.
"""

import argparse
import math
import os
import sys

sys.dont_write_bytecode = True
# The real path, so that a link to the script finds them too; a copy of the
# script needs them beside it or on PYTHONPATH.
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
try:
    from make_coax import (INNER, MASTER, MATERIAL, NAME, OUTER, PBC_TOLERANCE,  # noqa: E402
                           PORT_IN, PORT_OUT, SLAVE, check_frequency, periodic_pair_lines,
                           port_file, solve_file, walls_and_build)
    from make_waveguide import (DefaultsHelpFormatter, cross, dot, import_gmsh, node_lines,  # noqa: E402
                               number, sub, write_files)
except ModuleNotFoundError as missing:
    sys.exit("%s: error: %s.py of QUENVAR's examples/ folder is not beside %s or on PYTHONPATH: "
             "copy it there too, or set PYTHONPATH to that folder"
             % (os.path.basename(sys.argv[0]), missing.name, os.path.realpath(__file__)))


class Mesh:
    """The mesh of the sector: node positions by id (from 1), tetrahedra and
    the triangles of each boundary part, all as node ids."""

    def __init__(self, positions, tetrahedra, parts):
        self.positions = positions
        self.tetrahedra = tetrahedra
        self.parts = parts

    # The interface of make_coax's port and solve files.
    def port(self, level):
        return self.parts["port0" if level == 0 else "port1"]


def classify(gmsh, tag, length):
    """The boundary part a surface of the sector is, from its bounding box
    (and, for the planes through the axis, its centre's azimuth)."""
    x0, y0, z0, x1, y1, z1 = gmsh.model.getBoundingBox(2, tag)
    small = 1e-6  # the boxes of OpenCASCADE are a little larger than the surface
    if abs(z1 - z0) < small:
        return "port0" if abs(z0) < small else "port1"
    if gmsh.model.getType(2, tag) == "Plane":
        x, y, _ = gmsh.model.occ.getCenterOfMass(2, tag)
        return "master" if abs(x) < small * math.hypot(x, y) else "slave"
    return "inner" if abs(y1 - INNER) < abs(y1 - OUTER) else "outer"


def wedge(occ, angle):
    """The plane region between the azimuths 90 - ANGLE and 90 degrees that
    holds the outer circle."""
    if angle == 90.0:
        return occ.addRectangle(0, 0, 0, 2 * OUTER, 2 * OUTER)
    # A triangle with its apex on the axis, reaching beyond the outer circle.
    reach = 2 * OUTER / math.cos(math.radians(0.5 * angle))
    start = math.radians(90.0 - angle)
    points = [occ.addPoint(0, 0, 0),
              occ.addPoint(reach * math.cos(start), reach * math.sin(start), 0),
              occ.addPoint(0, reach, 0)]
    lines = [occ.addLine(points[k], points[(k + 1) % 3]) for k in range(3)]
    return occ.addPlaneSurface([occ.addCurveLoop(lines)])


def mesh_sector(lc, finer, length, angle=90.0, ratio=2.0):
    gmsh = import_gmsh()
    gmsh.initialize(["make_coax_gmsh"], readConfigFiles=False)
    try:
        gmsh.option.setNumber("General.Terminal", 0)
        gmsh.option.setNumber("General.NumThreads", 1)
        gmsh.model.add("sector")
        occ = gmsh.model.occ
        outer = occ.addDisk(0, 0, 0, OUTER, OUTER)
        inner = occ.addDisk(0, 0, 0, INNER, INNER)
        quadrant = wedge(occ, angle)
        ring, _ = occ.cut([(2, outer)], [(2, inner)])
        section, _ = occ.intersect(ring, [(2, quadrant)])
        occ.extrude(section, 0, 0, length)
        occ.synchronize()
        surfaces = {}
        for _, tag in gmsh.model.getEntities(2):
            surfaces.setdefault(classify(gmsh, tag, length), []).append(tag)
        # LC / RATIO on the finer plane, the full size a little away from it.
        distance = gmsh.model.mesh.field.add("Distance")
        gmsh.model.mesh.field.setNumbers(distance, "FacesList", surfaces[finer])
        threshold = gmsh.model.mesh.field.add("Threshold")
        gmsh.model.mesh.field.setNumber(threshold, "InField", distance)
        gmsh.model.mesh.field.setNumber(threshold, "SizeMin", lc / ratio)
        gmsh.model.mesh.field.setNumber(threshold, "SizeMax", lc)
        gmsh.model.mesh.field.setNumber(threshold, "DistMin", 0.25 * lc)
        gmsh.model.mesh.field.setNumber(threshold, "DistMax", 1.5 * lc)
        gmsh.model.mesh.field.setAsBackgroundMesh(threshold)
        for option in ("MeshSizeExtendFromBoundary", "MeshSizeFromPoints",
                       "MeshSizeFromCurvature"):
            gmsh.option.setNumber("Mesh." + option, 0)
        gmsh.option.setNumber("Mesh.MeshSizeMax", lc)
        gmsh.model.mesh.generate(3)

        tags, coordinates, _ = gmsh.model.mesh.getNodes()
        where = {int(t): tuple(coordinates[3 * i:3 * i + 3]) for i, t in enumerate(tags)}
        types, _, nodes = gmsh.model.mesh.getElements(3)
        tetrahedra = []
        for kind, list_ in zip(types, nodes):
            if kind == 4:   # four-node tetrahedron
                tetrahedra += [[int(n) for n in list_[i:i + 4]] for i in range(0, len(list_), 4)]
        parts = {}
        for name, tags_ in surfaces.items():
            for tag in tags_:
                types, _, nodes = gmsh.model.mesh.getElements(2, tag)
                for kind, list_ in zip(types, nodes):
                    if kind == 2:   # three-node triangle
                        parts.setdefault(name, []).extend(
                            [int(n) for n in list_[i:i + 3]] for i in range(0, len(list_), 3))
    finally:
        gmsh.finalize()

    # Ids from 1 in the order of gmsh's node tags, for the nodes of the volume.
    used = sorted({n for t in tetrahedra for n in t})
    renumber = {tag: i + 1 for i, tag in enumerate(used)}
    positions = [where[tag] for tag in used]
    tetrahedra = [[renumber[n] for n in t] for t in tetrahedra]
    parts = {name: [[renumber[n] for n in t] for t in triangles] for name, triangles in parts.items()}
    mesh = Mesh(positions, tetrahedra, parts)
    for t in mesh.tetrahedra:
        p = [mesh.positions[n - 1] for n in t]
        if dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0]))) < 0:
            t[1], t[2] = t[2], t[1]
    return mesh


def oriented(mesh, triangle, outward_sign):
    """make_coax's wall orientation: (P2 - P0) x (P1 - P0) points away from the
    axis (outward_sign 1) or towards it (-1), out of the filling."""
    p = [mesh.positions[n - 1] for n in triangle]
    normal = cross(sub(p[2], p[0]), sub(p[1], p[0]))
    centre = [sum(q[d] for q in p) / 3.0 for d in range(3)]
    if outward_sign * dot(normal, (centre[0], centre[1], 0.0)) < 0:
        return [triangle[0], triangle[2], triangle[1]]
    return triangle


def slave_plane(angle):
    """The slave plane's name in the comments of the files."""
    return "y = 0" if angle == 90.0 else "at azimuth %g degrees" % (90.0 - angle)


def main_file(mesh, planes, lc, finer, length, frequency, angle=90.0, ratio=2.0):
    lines = []
    out = lines.append
    out("// %g-degree sector of a straight matched coaxial line (radii %g mm and %g mm,"
        % (angle, INNER * 1e3, OUTER * 1e3))
    out("// length %g mm) with a TEM port at each end, meshed by gmsh at %g mm (the plane %s"
        % (length * 1e3, lc, slave_plane(angle) if finer == "slave" else "x = 0"))
    out("// at %s); written by make_coax_gmsh.py."
        % ("half that" if ratio == 2.0 else "1/%g of that" % ratio))
    out("// Run it with: quenvar %s" % NAME)
    out("")
    out("// Mesh vertices in metres.")
    node_lines(out, mesh.positions)
    out("// The filling.")
    out("PROPERTIES[%d].REAL_ELECTRIC_PERMITTIVITY = 1.0;" % MATERIAL)
    out("PROPERTIES[%d].REAL_MAGNETIC_PERMEABILITY = 1.0;" % MATERIAL)
    if planes == "periodic":
        periodic_pair_lines(out)
    out("")
    out("// TEM ports: COMPLEX_IBC = [port number, x of the centre],")
    out("// COMPLEX_IBC_2o = [y, z of the centre], COMPLEX_NEUMANN_FLOW = [inner")
    out("// radius, outer radius, eps_r, mu_r].")
    for prop, port, z in ((PORT_IN, 0, 0.0), (PORT_OUT, 1, length)):
        out("PROPERTIES[%d].COMPLEX_IBC = [%d, 0.0];" % (prop, port))
        out("PROPERTIES[%d].COMPLEX_IBC_2o = [0.0, %s];" % (prop, number(z)))
        out("PROPERTIES[%d].COMPLEX_NEUMANN_FLOW = [%s, %s, 1.0, 1.0];"
            % (prop, number(INNER), number(OUTER)))
    out("")
    out("ProblemType = E3D;")
    out("ProblemType = 2nd;")
    out("ProblemType = CreateHONodes;")
    if planes == "periodic":
        out("// Tie the sector's planes by the rotational periodic pair (%s-7.dat)." % NAME)
        out("ProblemType = ImposePBC;")
    out("")
    out("// Perfectly conducting walls, normals pointing out of the filling.")
    walls = [oriented(mesh, t, sign) for name, sign in (("inner", -1), ("outer", 1))
             for t in mesh.parts[name]]
    symmetry = mesh.parts["slave"] + mesh.parts["master"] if planes == "pmc" else []
    walls_and_build(out, (tuple(t) for t in walls), "Line", frequency, symmetry)
    return lines


def volume_file(mesh):
    lines = ["// Volume elements of %s.dat: the tetrahedra of gmsh." % NAME]
    for t in mesh.tetrahedra:
        lines.append("VE(%d, %d, %d, %d, %d);" % (t[0], t[1], t[2], t[3], MATERIAL))
    return lines


def periodic_file(mesh, angle=90.0):
    lines = ["// Rotational periodic pair: the plane %s (slaves) is the plane x = 0"
             % slave_plane(angle),
             "// (masters) turned by -%g degrees about the axis; the two are meshed" % angle,
             "// unlike each other."]
    for side, prop in (("slave", SLAVE), ("master", MASTER)):
        for t in mesh.parts[side]:
            lines.append("PBC(%d, %d, %d, 1, %d);" % (t[0], t[1], t[2], prop))
    return lines


class PortFaces:
    """make_coax's port and solve files read the port triangles through
    port_triangles(line), which asks line.port(level) and line.ids(t)."""

    def __init__(self, mesh):
        self.mesh = mesh
        self.nz = 1

    def port(self, level):
        return self.mesh.port(level)

    def ids(self, triangle):
        return triangle


def main():
    parser = argparse.ArgumentParser(description="Writes a gmsh-meshed coaxial-line sector.",
                                     formatter_class=DefaultsHelpFormatter)
    parser.add_argument("folder", help="where to write the files (created when missing)")
    parser.add_argument("--lc", type=float, default=0.9, metavar="MM",
                        help="mesh size in millimetres")
    parser.add_argument("--finer", choices=("slave", "master"), default="slave",
                        help="the plane meshed finer: the slave plane (y = 0 at 90 degrees) "
                             "or x = 0 (master)")
    parser.add_argument("--planes", choices=("periodic", "pmc"), default="periodic",
                        help="tie the planes by the periodic pair or make them magnetic walls")
    parser.add_argument("--angle", type=float, default=90.0, metavar="DEG",
                        help="the sector's angle in degrees, 30 to 120")
    parser.add_argument("--ratio", type=float, default=2.0, metavar="R",
                        help="the mesh size on the other planes over that on the finer "
                             "plane, 1 to 5")
    parser.add_argument("--length", type=float, default=0.01, help="length in metres")
    parser.add_argument("--frequency", type=float, default=5.0e9,
                        help="frequency in Hz (at least 1 kHz)")
    args = parser.parse_args()
    if not 0.1 <= args.lc <= 2.0:
        parser.error("the mesh size must lie between 0.1 and 2 mm")
    if not 30.0 <= args.angle <= 120.0:
        parser.error("the angle must lie between 30 and 120 degrees")
    if not 1.0 <= args.ratio <= 5.0:
        parser.error("the ratio must lie between 1 and 5")
    if not args.length > 0:
        parser.error("the length must be positive")
    check_frequency(parser, args.frequency)
    try:
        import_gmsh()
    except ImportError:
        parser.error("the gmsh Python module is missing (Debian package python3-gmsh)")
    mesh = mesh_sector(args.lc * 1e-3, args.finer, args.length, args.angle, args.ratio)
    faces = PortFaces(mesh)
    result = {
        NAME + ".dat": main_file(mesh, args.planes, args.lc, args.finer, args.length,
                                 args.frequency, args.angle, args.ratio),
        NAME + "-1.dat": volume_file(mesh),
        NAME + "-2.dat": port_file(faces),
        NAME + "-5.dat": solve_file(faces),
    }
    if args.planes == "periodic":
        result[NAME + "-7.dat"] = periodic_file(mesh, args.angle)
    write_files(args.folder, result)


if __name__ == "__main__":
    main()
