#!/usr/bin/env python3
"""Writes the data set of a straight empty rectangular waveguide section.

The guide (WR-90: a = 22.86 mm, b = 10.16 mm) runs along z from 0 to L. Its
cross-section is x in [0, a], y in [0, b]; the four side walls are perfect
conductors, the end z = 0 is the excited TE10 port (port 0) and the end z = L
the matched TE10 port (port 1). The volume is a structured grid of boxes, each
split into six tetrahedra along its main diagonal, which gives conforming
faces between neighbouring boxes. Second-order elements by default; a sweep
over three frequencies between the TE10 cut-off (6.56 GHz) and the next mode
(TE20, 13.1 GHz).

    python3 make_waveguide.py [--boxes NX NY NZ] [--grading R] [--split KIND]
                              [--order N] [--threads N] [--reverse-wall K]
                              FOLDER

writes waveguide.dat (nodes, materials, ports, walls and the run),
waveguide-1.dat (volume elements), waveguide-2.dat (port elements) and
waveguide-5.dat (solver, solve and port projections) into FOLDER, which it
creates when needed. The folder is required, so that no run overwrites the
committed example unasked; without options the script reproduces the
committed files byte for byte (python3 make_waveguide.py . in examples/).

--grading R makes the grid non-uniform across the section: along the width
and along the height each cell is R times as wide as the one before it, so
the port triangles differ in area.

--split KIND cuts the guide in two halves across its width, at x = a/2,
with doubled nodes on the cut, and ties the two halves again (NX must be
even):
  second-pair  periodic pair of PBC codes 21/22 (slave plane x = a/2, the
               two surfaces matched by y and z), in waveguide-7.dat;
  first-pair   periodic pair of PBC codes 11/12. That pair matches points by
               x and y, so the guide is laid along y with its width along z
               and the cut is the plane z = a/2 (the guide's own x = a/2),
               in waveguide-7.dat;
  contact      contact between two vacuum regions (CE statements), in
               waveguide-3.dat.
The ports and walls of the right half use the doubled nodes, so the port
faces touch constrained or contact-eliminated nodes.

--reverse-wall K writes the vertices of the K-th wall triangle (from 0, in
the order of the PEC statements) the other way round, as a mesher that does
not orient its boundary may: the guide is the same.
"""

import argparse
import itertools
import math
import os
import sys

NAME = "waveguide"

A = 0.02286   # width (m), along x
B = 0.01016   # height (m), along y
L = 0.03      # length (m), along z
NX, NY, NZ = 4, 2, 8   # boxes per direction
ORDER = 2              # element order, 1 to 4
THREADS = None         # thread count of the solver products; None: the default

F_START = 9.0e9   # first frequency (Hz)
F_STEP = 1.0e9    # frequency step (Hz)
F_COUNT = 3       # number of frequencies

TOLERANCE = "0.000000001"   # relative residual of the iterative solver
MAX_ITERATIONS = 20000
PRINT_INTERVAL = 1000

MATERIAL = 1   # vacuum
PORT_IN = 2    # property set of port 0 (z = 0)
PORT_OUT = 3   # property set of port 1 (z = L)
RIGHT = 4      # vacuum of the right half of a split guide (contact)
SLAVE = 5      # periodic pair: slave side (right half)
MASTER = 6     # periodic pair: master side (left half)

GRADING = 1.0  # width ratio of neighbouring cells across the section
SPLIT = None   # None, "first-pair", "second-pair" or "contact"
REVERSED_WALL = None  # index of a wall triangle written in the other vertex order
PBC_TOLERANCE = "0.001"
PBC_CODES = {"first-pair": (11, 12), "second-pair": (21, 22)}


def import_gmsh():
    try:
        import gmsh
        # The folder examples/gmsh, on the path for these scripts, imports as
        # an empty namespace package where no gmsh module is installed.
        if hasattr(gmsh, "initialize"):
            return gmsh
    except ImportError:
        pass
    # Debian's python3-gmsh installs the module for the system's Python.
    sys.modules.pop("gmsh", None)
    sys.path.insert(0, "/usr/lib/python3/dist-packages")
    import gmsh
    return gmsh


def number(value):
    """A number as the command language reads it: decimals, no exponent.

    The shortest text that reads back as the same double, written out in
    fixed notation where Python would use an exponent."""
    value = float(value)
    text = repr(value)
    if "e" in text or "E" in text:
        text = ("%.24f" % value).rstrip("0")
    if text.endswith("."):
        text += "0"
    if text == "-0.0":
        text = "0.0"
    return text


def node_lines(out, positions):
    """The No statements of vertices at positions (metres), numbered from 1,
    and a blank line."""
    for k, (x, y, z) in enumerate(positions):
        out("No[%d] = P(%s, %s, %s);" % (k + 1, number(x), number(y), number(z)))
    out("")


def grid_count():
    return (NX + 1) * (NY + 1) * (NZ + 1)


def node_id(i, j, k, right=False):
    """Id of the grid vertex (i, j, k); ids run x fastest, from 1.

    In a split guide the vertices of the cut i = NX/2 are doubled: the right
    half uses the copies, numbered after the grid, y fastest."""
    if SPLIT and right and i == NX // 2:
        return grid_count() + 1 + j + (NY + 1) * k
    return 1 + i + (NX + 1) * (j + (NY + 1) * k)


def graded(length, count, index):
    """Position of grid line `index` of `count` cells over `length`."""
    if GRADING == 1.0:
        return length * index / count
    return length * (GRADING ** index - 1.0) / (GRADING ** count - 1.0)


def coordinates(i, j, k):
    """Position in the guide's own frame: x across the width a, y along the
    height b, z along the length."""
    return (graded(A, NX, i), graded(B, NY, j), L * k / NZ)


def placed(p):
    """A position of the guide's own frame in the coordinates of the data set.

    The guide of the first-pair split lies along y with its width along z
    (a cyclic turn of the axes, so orientations are kept)."""
    if SPLIT == "first-pair":
        return (p[1], p[2], p[0])
    return p


def sub(p, q):
    return tuple(a - b for a, b in zip(p, q))


def cross(u, v):
    return (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])


def dot(u, v):
    return sum(a * b for a, b in zip(u, v))


def point(n):
    """Coordinates of a node id, in the guide's own frame."""
    n -= 1
    if n >= grid_count():
        n -= grid_count()
        return coordinates(NX // 2, n % (NY + 1), n // (NY + 1))
    i = n % (NX + 1)
    j = (n // (NX + 1)) % (NY + 1)
    k = n // ((NX + 1) * (NY + 1))
    return coordinates(i, j, k)


def tetrahedra():
    """Six positively oriented tetrahedra per box, along its main diagonal."""
    for k in range(NZ):
        for j in range(NY):
            for i in range(NX):
                right = i >= NX // 2
                for axes in itertools.permutations(range(3)):
                    corner = [i, j, k]
                    ids = [node_id(*corner, right=right)]
                    for axis in axes:
                        corner[axis] += 1
                        ids.append(node_id(*corner, right=right))
                    p = [point(n) for n in ids]
                    volume = dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0])))
                    if volume < 0:
                        ids[1], ids[2] = ids[2], ids[1]
                    yield ids, right


def face_triangles(axis, level, right_of_cut=False):
    """Triangles of the grid plane where coordinate `axis` has index `level`.

    Each rectangle is cut along the diagonal from its lowest to its highest
    corner, as the tetrahedra of the adjacent boxes cut it. A rectangle on
    the right of the cut (or every one, with right_of_cut) takes the doubled
    nodes of a split guide."""
    u, v = [d for d in range(3) if d != axis]
    counts = (NX, NY, NZ)
    for b in range(counts[v]):
        for a in range(counts[u]):
            def corner(da, db):
                index = [0, 0, 0]
                index[axis] = level
                index[u] = a + da
                index[v] = b + db
                right = right_of_cut or (u == 0 and a >= NX // 2)
                return node_id(*index, right=right)
            yield [corner(0, 0), corner(1, 0), corner(1, 1)]
            yield [corner(0, 0), corner(1, 1), corner(0, 1)]


def oriented(triangle, outward):
    """The triangle ordered so that (P2 - P0) x (P1 - P0) points along `outward`."""
    p = [point(n) for n in triangle]
    normal = cross(sub(p[2], p[0]), sub(p[1], p[0]))
    if dot(normal, outward) < 0:
        return [triangle[0], triangle[2], triangle[1]]
    return triangle


def wall_triangles():
    """The four conducting walls, every triangle with its normal pointing out."""
    walls = [(0, 0, (-1, 0, 0)), (0, NX, (1, 0, 0)), (1, 0, (0, -1, 0)), (1, NY, (0, 1, 0))]
    for axis, level, outward in walls:
        for triangle in face_triangles(axis, level):
            yield oriented(triangle, outward)


def port_triangles(level):
    return list(face_triangles(2, level))


ORDER_WORDS = {1: "1st", 2: "2nd", 3: "3rd", 4: "4th"}


def element_lines(out, order, threads):
    """The formulation, the element order, the thread count (when given) and
    the pass that creates the high-order nodes."""
    out("ProblemType = E3D;")
    out("ProblemType = %s;" % ORDER_WORDS[order])
    if threads is not None:
        out("ProblemType = %dpr;" % threads)
    out("ProblemType = CreateHONodes;")


def main_file():
    omega_start = 2.0 * math.pi * F_START
    omega_step = 2.0 * math.pi * F_STEP
    # Half a step beyond the last frequency, so that the accumulated sum of
    # steps cannot drop the last one.
    omega_end = omega_start + (F_COUNT - 0.5) * omega_step
    lines = []
    out = lines.append
    out("// Straight empty rectangular waveguide (a = %g mm, b = %g mm, L = %g mm)"
        % (A * 1e3, B * 1e3, L * 1e3))
    out("// with a TE10 port at each end; written by make_waveguide.py.")
    out("// Run it with: quenvar %s" % NAME)
    out("")
    out("// Grid vertices in metres; the edge and face nodes of the second-order")
    out("// elements are created by the CreateHONodes pass below.")
    def node(n, position):
        x, y, z = placed(position)
        out("No[%d] = P(%s, %s, %s);" % (n, number(x), number(y), number(z)))
    for k in range(NZ + 1):
        for j in range(NY + 1):
            for i in range(NX + 1):
                node(node_id(i, j, k), coordinates(i, j, k))
    if SPLIT:
        out("")
        out("// The doubled vertices of the cut at x = a/2, used by the right half.")
        for k in range(NZ + 1):
            for j in range(NY + 1):
                node(node_id(NX // 2, j, k, right=True), coordinates(NX // 2, j, k))
    out("")
    out("// Vacuum.")
    out("PROPERTIES[%d].REAL_ELECTRIC_PERMITTIVITY = 1.0;" % MATERIAL)
    out("PROPERTIES[%d].REAL_MAGNETIC_PERMEABILITY = 1.0;" % MATERIAL)
    if SPLIT == "contact":
        out("// Vacuum of the right half, a region of its own.")
        out("PROPERTIES[%d].REAL_ELECTRIC_PERMITTIVITY = 1.0;" % RIGHT)
        out("PROPERTIES[%d].REAL_MAGNETIC_PERMEABILITY = 1.0;" % RIGHT)
    elif SPLIT:
        out("// Periodic pair across the cut: COMPLEX_IBC = [side code, tolerance].")
        slave, master = PBC_CODES[SPLIT]
        out("PROPERTIES[%d].COMPLEX_IBC = [%d, %s];" % (SLAVE, slave, PBC_TOLERANCE))
        out("PROPERTIES[%d].COMPLEX_IBC = [%d, %s];" % (MASTER, master, PBC_TOLERANCE))
    out("")
    out("// TE10 ports: COMPLEX_IBC = [port number, x of the corner O],")
    out("// COMPLEX_IBC_2o = [y, z of O], COMPLEX_NEUMANN_FLOW = [corner at the end")
    out("// of the height b (field direction), corner at the end of the width a].")
    for prop, port, z in ((PORT_IN, 0, 0.0), (PORT_OUT, 1, L)):
        origin = placed((0.0, 0.0, z))
        end_b = placed((0.0, B, z))
        end_a = placed((A, 0.0, z))
        out("PROPERTIES[%d].COMPLEX_IBC = [%d, %s];" % (prop, port, number(origin[0])))
        out("PROPERTIES[%d].COMPLEX_IBC_2o = [%s, %s];" % (prop, number(origin[1]), number(origin[2])))
        out("PROPERTIES[%d].COMPLEX_NEUMANN_FLOW = [%s];"
            % (prop, ", ".join(number(c) for c in end_b + end_a)))
    out("")
    element_lines(out, ORDER, THREADS)
    if SPLIT == "contact":
        out("// Tie the two halves by contact (%s-3.dat)." % NAME)
        out("ProblemType = MakeContact;")
    elif SPLIT:
        out("// Tie the two halves by the periodic pair (%s-7.dat)." % NAME)
        out("ProblemType = ImposePBC;")
    out("")
    out("// Perfectly conducting side walls, normals pointing out of the guide.")
    for index, t in enumerate(wall_triangles()):
        if index == REVERSED_WALL:
            t = [t[0], t[2], t[1]]
        out("PEC = Wall([%d, %d, %d]);" % tuple(t))
    out("")
    out("// Fix the walls, number the equations and open the assembly.")
    out("ElementsGroup = Guide;")
    out("")
    out("// %d frequencies from %g GHz in steps of %g GHz (angular frequencies)."
        % (F_COUNT, F_START / 1e9, F_STEP / 1e9))
    out("SweepFrequency = Sweep(%s, %s, %s);"
        % (number(omega_start), number(omega_end), number(omega_step)))
    out("ProblemType = Build;")
    out("")
    out("// The field of the last frequency.")
    out("CalculateNodal(REAL_E);")
    out("CalculateNodal(IMAG_E);")
    out("Print(REAL_E);")
    out("Print(IMAG_E);")
    return lines


def volume_file():
    lines = ["// Volume elements of %s.dat: six tetrahedra per box, vacuum." % NAME]
    for t, right in tetrahedra():
        material = RIGHT if SPLIT == "contact" and right else MATERIAL
        lines.append("VE(%d, %d, %d, %d, %d);" % (t[0], t[1], t[2], t[3], material))
    return lines


def cut_pairs():
    """The triangles of the cut x = a/2: (left ids, right ids), node for node."""
    return zip(face_triangles(0, NX // 2), face_triangles(0, NX // 2, right_of_cut=True))


def contact_file():
    lines = ["// Contact across the cut x = a/2: left triangle, then its right copy."]
    for left, right in cut_pairs():
        lines.append("CE = Contact([%d, %d, %d, %d, %d, %d]);" % tuple(left + right))
    return lines


def periodic_file():
    lines = ["// Periodic pair across the cut x = a/2: the right copies are slaves of",
             "// the left triangles."]
    for left, right in cut_pairs():
        lines.append("PBC(%d, %d, %d, 1, %d);" % (right[0], right[1], right[2], SLAVE))
    for left, right in cut_pairs():
        lines.append("PBC(%d, %d, %d, 1, %d);" % (left[0], left[1], left[2], MASTER))
    return lines


def port_file():
    lines = ["// TE10 port elements: port 0 (excited) at z = 0, port 1 at z = L."]
    for prop, level in ((PORT_IN, 0), (PORT_OUT, NZ)):
        for t in port_triangles(level):
            lines.append("RWP(%d, %d, %d, %d);" % (t[0], t[1], t[2], prop))
    return lines


def solve_file():
    lines = ["// Solve the system of this frequency, then project the field on the",
             "// TE10 mode of both ports."]
    lines.append("LinearSolver Diagonal = Quasi_Minimal_Residual(%d, %d, %s);"
                 % (MAX_ITERATIONS, PRINT_INTERVAL, TOLERANCE))
    lines.append("Field.Solve(System);")
    for prop, level in ((PORT_IN, 0), (PORT_OUT, NZ)):
        for t in port_triangles(level):
            lines.append("PRWP(%d, %d, %d, %d);" % (t[0], t[1], t[2], prop))
    return lines


def files():
    """File name -> content of the whole data set."""
    data = {
        NAME + ".dat": main_file(),
        NAME + "-1.dat": volume_file(),
        NAME + "-2.dat": port_file(),
        NAME + "-5.dat": solve_file(),
    }
    if SPLIT == "contact":
        data[NAME + "-3.dat"] = contact_file()
    elif SPLIT:
        data[NAME + "-7.dat"] = periodic_file()
    return data



def write_files(folder, files):
    """Writes each file (name -> list of lines) into the folder, made when
    missing. A folder that cannot be made or a file that cannot be written
    ends the script with a message that names it and the reason, status 1."""
    script = os.path.basename(sys.argv[0])
    if os.path.exists(folder) and not os.path.isdir(folder):
        sys.exit("%s: error: %s is not a folder (the files are written into FOLDER, "
                 "which is created when missing)" % (script, folder))
    path = folder
    try:
        os.makedirs(folder, exist_ok=True)
        for name, lines in files.items():
            path = os.path.join(folder, name)
            with open(path, "w", newline="\n") as f:
                f.write("\n".join(lines) + "\n")
    except OSError as error:
        sys.exit("%s: error: cannot write %s: %s" % (script, path, error.strerror or error))

class DefaultsHelpFormatter(argparse.HelpFormatter):
    """Help that ends each option's text with its default, where it has one
    (not for switches and options that are off unless given)."""

    def _get_help_string(self, action):
        text = action.help or ""
        default = action.default
        if (action.option_strings and default is not None and default is not False
                and default != argparse.SUPPRESS and "%(default)" not in text):
            values = default if isinstance(default, (list, tuple)) else [default]
            shown = " ".join("%g" % value if isinstance(value, float) else str(value)
                             for value in values)
            text += " (default: %s)" % shown.replace("%", "%%")
        return text


def main():
    global NX, NY, NZ, ORDER, THREADS, GRADING, SPLIT, REVERSED_WALL
    parser = argparse.ArgumentParser(description="Writes the waveguide data set.",
                                     formatter_class=DefaultsHelpFormatter)
    parser.add_argument("folder", help="where to write the files (created when missing; "
                                       "'.' rewrites the files of the current folder)")
    parser.add_argument("--boxes", nargs=3, type=int, metavar=("NX", "NY", "NZ"),
                        default=(NX, NY, NZ), help="boxes along x, y and z")
    parser.add_argument("--grading", type=float, default=GRADING, metavar="R",
                        help="width ratio of neighbouring cells across the section")
    parser.add_argument("--split", choices=sorted(list(PBC_CODES) + ["contact"]),
                        help="cut the guide at x = a/2 and tie the halves by this kind")
    parser.add_argument("--order", type=int, choices=sorted(ORDER_WORDS), default=ORDER,
                        help="element order")
    parser.add_argument("--threads", type=int, choices=range(1, 11), metavar="N",
                        help="thread count of the solver (1 to 10; without it one thread)")
    parser.add_argument("--reverse-wall", type=int, metavar="K",
                        help="write the K-th wall triangle in the other vertex order")
    args = parser.parse_args()
    if min(args.boxes) < 1:
        parser.error("every box count must be at least 1")
    if not args.grading > 0.0:
        parser.error("the grading must be positive")
    if args.split and args.boxes[0] % 2:
        parser.error("a split guide needs an even number of boxes along x")
    NX, NY, NZ = args.boxes
    GRADING = args.grading
    SPLIT = args.split
    ORDER = args.order
    THREADS = args.threads
    REVERSED_WALL = args.reverse_wall
    walls = sum(1 for _ in wall_triangles())
    if REVERSED_WALL is not None and not 0 <= REVERSED_WALL < walls:
        parser.error("--reverse-wall K needs 0 <= K < %d, the number of wall triangles" % walls)
    write_files(args.folder, files())


if __name__ == "__main__":
    main()
