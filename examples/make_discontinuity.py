#!/usr/bin/env python3
"""Writes the data set of a WR-90 section with an E-plane step or a
capacitive iris, whose conducting edges are re-entrant.

The guide (a = 22.86 mm, b = 10.16 mm) runs along z from 0 to L = 30 mm,
x in [0, a], y in [0, b], with a TE10 port at each end (port 0 at z = 0 is
excited, port 1 at z = L is matched) and one frequency, 10 GHz.

  step  the height drops from b to b/2 at z = 15 mm: beyond the step the
        guide is y in [0, b/2]. The step has one re-entrant (270-degree)
        edge, the line y = b/2, z = 15 mm, across the width.
  iris  a capacitive iris 1 mm thick (z from 14.5 to 15.5 mm) leaves a
        window 5 mm high in the middle of the height. Its four edges (the
        window's upper and lower rims, on both faces) are re-entrant.
  inductive
        an inductive iris 1 mm thick leaves a window a/2 wide in the middle
        of the width, over the whole height: its four re-entrant edges run
        along the electric field.
  hstep the width drops from a to 3a/4 at z = 15 mm (an H-plane step):
        beyond it the guide is x in [0, 3a/4]. Its re-entrant edge runs
        along the electric field.

The volume is a tensor grid whose lines fall on the step or the iris, with
CELLS cells across b (even for the step, a multiple of 4 for the iris),
cells of about b / CELLS along z and NX cells across the width (for the
inductive iris and the H-plane step, cells of about a / NX through the rims
or the step),
every box split into six tetrahedra along its main diagonal. The conducting
walls are every outer face of the boxes apart from the two port planes.

At a re-entrant edge the field is singular. The program finds these edges
itself and weights the divergence term near them; no marking is needed.
--singular S marks the vertices of the re-entrant edges as singular nodes
of value S (Fix on Sg) and runs the passes that gather the layers around
them (FindSing2L for layer 1, up to FindSing6L): a value S gives the layers
1, 2, ... below S, at most five. The elements that touch a singular node or
a layer and reach within the weight's reach of an edge the program found
take the weighted term, as unmarked elements do; those beyond every reach
lose the divergence term.

    python3 make_discontinuity.py [--kind step|iris|inductive|hstep]
                                  [--cells N] [--nx NX]
                                  [--order P] [--singular S]
                                  [--solver qmr|bicg|cg] [--iterations N]
                                  [--threads N] FOLDER

writes guide.dat (nodes, materials, ports, singular nodes, walls and the
run), guide-1.dat (volume elements), guide-2.dat (port elements) and
guide-5.dat (solver, solve and port projections) into FOLDER, which is
created when missing.
"""

import argparse
import itertools
import math
import os
import sys

sys.dont_write_bytecode = True
# The real path, so that a link to the script finds them too; a copy of the
# script needs them beside it or on PYTHONPATH.
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
try:
    from make_coax import walls_and_build  # noqa: E402
    from make_waveguide import (ORDER_WORDS, DefaultsHelpFormatter, cross, dot,  # noqa: E402
                               element_lines, number, sub, write_files)
except ModuleNotFoundError as missing:
    sys.exit("%s: error: %s.py of QUENVAR's examples/ folder is not beside %s or on PYTHONPATH: "
             "copy it there too, or set PYTHONPATH to that folder"
             % (os.path.basename(sys.argv[0]), missing.name, os.path.realpath(__file__)))

NAME = "guide"

A = 0.02286   # width (m), along x
B = 0.01016   # height (m), along y
L = 0.03      # length (m), along z
FREQUENCY = 10.0e9
IRIS_WINDOW = 0.005      # window height of the iris (m)
IRIS_THICKNESS = 0.001   # along z (m)
INDUCTIVE_WINDOW = A / 2  # window width of the inductive iris (m)
HSTEP_WIDTH = 0.75 * A    # width beyond the H-plane step (m)
STEP_Z = 0.015           # position of the step and the middle of the iris

TOLERANCE = "0.000000001"
PRINT_INTERVAL = 5000

MATERIAL = 1
PORT_IN = 2
PORT_OUT = 3

SOLVERS = {"qmr": "Quasi_Minimal_Residual", "bicg": "Bi_Conjugate_Gradient",
           "cg": "Conjugate_Gradient"}


def lines_through(breaks, size, counts=None):
    """Grid lines through the given break points, cells of about `size` (or
    the given number of cells between two break points), and the index of the
    line of every break point."""
    result = [breaks[0]]
    at = [0]
    for n, (lo, hi) in enumerate(zip(breaks, breaks[1:])):
        count = counts[n] if counts else max(1, int(round((hi - lo) / size)))
        result += [lo + (hi - lo) * i / count for i in range(1, count)] + [hi]
        at.append(len(result) - 1)
    return result, at


class Guide:
    """The tensor grid of the guide and the boxes that hold field."""

    def __init__(self, kind, cells, nx):
        self.kind = kind
        h = B / cells
        self.x = [A * i / nx for i in range(nx + 1)]
        self.y = [B * j / cells for j in range(cells + 1)]
        half = IRIS_THICKNESS / 2
        # The re-entrant edges: the grid-line indices (x or y, z) of each
        # and whether it runs along y (otherwise along x).
        self.along_y = kind in ("inductive", "hstep")
        if kind == "step":
            self.y, ys = lines_through([0.0, B / 2, B], h)
            self.z, zs = lines_through([0.0, STEP_Z, L], h)
            self.edges = [(ys[1], zs[1])]
        elif kind == "iris":
            rim = (B - IRIS_WINDOW) / 2
            # A quarter of the cells below and above the window, half across
            # it: the window is 0.492 b high, which rounding would give
            # another share of the cells from 64 on.
            self.y, ys = lines_through([0.0, rim, B - rim, B], h, (cells // 4, cells // 2, cells // 4))
            self.z, zs = lines_through([0.0, STEP_Z - half, STEP_Z + half, L], h)
            self.edges = list(itertools.product(ys[1:3], zs[1:3]))
        elif kind == "inductive":
            rim = (A - INDUCTIVE_WINDOW) / 2
            self.x, xs = lines_through([0.0, rim, A - rim, A], A / nx)
            self.z, zs = lines_through([0.0, STEP_Z - half, STEP_Z + half, L], h)
            self.edges = list(itertools.product(xs[1:3], zs[1:3]))
        else:
            self.x, xs = lines_through([0.0, HSTEP_WIDTH, A], A / nx)
            self.z, zs = lines_through([0.0, STEP_Z, L], h)
            self.edges = [(xs[1], zs[1])]
        self.counts = (len(self.x) - 1, len(self.y) - 1, len(self.z) - 1)
        # Vertex ids run x fastest, from 1, over the vertices of the boxes
        # that hold field.
        used = set()
        for i, j, k in self.boxes():
            for d in itertools.product((0, 1), repeat=3):
                used.add((k + d[2], j + d[1], i + d[0]))
        self.ids = {(i, j, k): n + 1 for n, (k, j, i) in enumerate(sorted(used))}

    def filled(self, i, j, k):
        """Whether the box (i, j, k) is inside the guide."""
        if min(i, j, k) < 0 or i >= self.counts[0] or j >= self.counts[1] or k >= self.counts[2]:
            return False
        yc = 0.5 * (self.y[j] + self.y[j + 1])
        zc = 0.5 * (self.z[k] + self.z[k + 1])
        xc = 0.5 * (self.x[i] + self.x[i + 1])
        inside_iris = abs(zc - STEP_Z) < IRIS_THICKNESS / 2
        if self.kind == "step":
            return not (zc > STEP_Z and yc > B / 2)
        if self.kind == "hstep":
            return not (zc > STEP_Z and xc > HSTEP_WIDTH)
        if self.kind == "inductive":
            return not (inside_iris and abs(xc - A / 2) > INDUCTIVE_WINDOW / 2)
        return not (inside_iris and abs(yc - B / 2) > IRIS_WINDOW / 2)

    def vertex(self, i, j, k):
        return self.ids[(i, j, k)]

    def position(self, i, j, k):
        return (self.x[i], self.y[j], self.z[k])

    def boxes(self):
        for k, j, i in itertools.product(*(range(c) for c in reversed(self.counts))):
            if self.filled(i, j, k):
                yield i, j, k

    def used_vertices(self):
        return sorted(self.ids, key=lambda v: self.ids[v])

    def tetrahedra(self):
        """Six positively oriented tetrahedra per box, along its main diagonal."""
        for box in self.boxes():
            for axes in itertools.permutations(range(3)):
                corner = list(box)
                ids = [tuple(corner)]
                for axis in axes:
                    corner[axis] += 1
                    ids.append(tuple(corner))
                p = [self.position(*c) for c in ids]
                if dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0]))) < 0:
                    ids[1], ids[2] = ids[2], ids[1]
                yield [self.vertex(*c) for c in ids]

    def box_face(self, box, axis, side):
        """The two triangles of a box face, cut along the diagonal from the
        lowest to the highest corner (as the tetrahedra cut it), ordered so
        that (P2 - P0) x (P1 - P0) points out of the box."""
        u, v = [d for d in range(3) if d != axis]
        corners = []
        for du, dv in ((0, 0), (1, 0), (1, 1), (0, 1)):
            index = list(box)
            index[axis] += side
            index[u] += du
            index[v] += dv
            corners.append(tuple(index))
        outward = [0.0, 0.0, 0.0]
        outward[axis] = 1.0 if side else -1.0
        for t in ([corners[0], corners[1], corners[2]], [corners[0], corners[2], corners[3]]):
            p = [self.position(*c) for c in t]
            if dot(cross(sub(p[2], p[0]), sub(p[1], p[0])), outward) < 0:
                t = [t[0], t[2], t[1]]
            yield [self.vertex(*c) for c in t]

    def outer_faces(self):
        """(axis, side, box) of every box face with no box behind it."""
        for box in self.boxes():
            for axis, side in itertools.product(range(3), (0, 1)):
                neighbour = list(box)
                neighbour[axis] += 1 if side else -1
                if not self.filled(*neighbour):
                    yield axis, side, box

    def walls(self):
        for axis, side, box in self.outer_faces():
            if axis == 2 and box[2] == (0 if side == 0 else self.counts[2] - 1):
                continue
            yield from self.box_face(box, axis, side)

    def port(self, level):
        for axis, side, box in self.outer_faces():
            if axis == 2 and ((level == 0 and side == 0 and box[2] == 0)
                              or (level and side == 1 and box[2] == self.counts[2] - 1)):
                yield from self.box_face(box, axis, side)

    def port_height(self, level):
        return B / 2 if level and self.kind == "step" else B

    def port_width(self, level):
        return HSTEP_WIDTH if level and self.kind == "hstep" else A

    def reentrant_vertices(self):
        """The vertices on the re-entrant edges, across the width or the
        height."""
        if self.along_y:
            return [self.vertex(i, j, k) for i, k in self.edges for j in range(len(self.y))]
        return [self.vertex(i, j, k) for j, k in self.edges for i in range(len(self.x))]


def main_file(guide, order, singular, threads):
    lines = []
    out = lines.append
    what = {"step": "an E-plane step (b to b/2 at z = 15 mm)",
            "iris": "a capacitive iris (1 mm thick, window 5 mm high, centred, at z = 15 mm)",
            "inductive": "an inductive iris (1 mm thick, window a/2 wide, centred, at z = 15 mm)",
            "hstep": "an H-plane step (a to 3a/4 at z = 15 mm)"}[guide.kind]
    out("// WR-90 section (a = 22.86 mm, b = 10.16 mm, L = 30 mm) with %s;" % what)
    out("// written by make_discontinuity.py. Run it with: quenvar %s" % NAME)
    out("")
    out("// Grid vertices in metres (%d x %d x %d cells)." % guide.counts)
    for v in guide.used_vertices():
        x, y, z = guide.position(*v)
        out("No[%d] = P(%s, %s, %s);" % (guide.vertex(*v), number(x), number(y), number(z)))
    out("")
    out("// Vacuum.")
    out("PROPERTIES[%d].REAL_ELECTRIC_PERMITTIVITY = 1.0;" % MATERIAL)
    out("PROPERTIES[%d].REAL_MAGNETIC_PERMEABILITY = 1.0;" % MATERIAL)
    out("")
    out("// TE10 ports: COMPLEX_IBC = [port number, x of the corner O],")
    out("// COMPLEX_IBC_2o = [y, z of O], COMPLEX_NEUMANN_FLOW = [corner at the end")
    out("// of the height (field direction), corner at the end of the width a].")
    for prop, port, level in ((PORT_IN, 0, 0), (PORT_OUT, 1, 1)):
        z = L if level else 0.0
        out("PROPERTIES[%d].COMPLEX_IBC = [%d, 0.0];" % (prop, port))
        out("PROPERTIES[%d].COMPLEX_IBC_2o = [0.0, %s];" % (prop, number(z)))
        out("PROPERTIES[%d].COMPLEX_NEUMANN_FLOW = [0.0, %s, %s, %s, 0.0, %s];"
            % (prop, number(guide.port_height(level)), number(z), number(guide.port_width(level)),
               number(z)))
    out("")
    element_lines(out, order, threads)
    if singular is not None:
        out("")
        out("// The vertices of the re-entrant edges are singular nodes; the passes")
        out("// gather the layers of nodes around them, and every element that")
        out("// touches one is assembled without the divergence term.")
        for n in guide.reentrant_vertices():
            out("No[%d].Sg.Fix(%s);" % (n, number(singular)))
        layers = min(5, max(0, int(math.ceil(singular)) - 1))
        for pass_number in range(2, layers + 2):
            out("ProblemType = FindSing%dL;" % pass_number)
    out("")
    out("// Perfectly conducting walls, normals pointing out of the guide.")
    walls_and_build(out, guide.walls(), "Guide", FREQUENCY)
    return lines


def volume_file(guide):
    lines = ["// Volume elements of %s.dat: six tetrahedra per box, vacuum." % NAME]
    for t in guide.tetrahedra():
        lines.append("VE(%d, %d, %d, %d, %d);" % (t[0], t[1], t[2], t[3], MATERIAL))
    return lines


def port_records(guide, statement):
    for prop, level in ((PORT_IN, 0), (PORT_OUT, 1)):
        for t in guide.port(level):
            yield "%s(%d, %d, %d, %d);" % (statement, t[0], t[1], t[2], prop)


def port_file(guide):
    return ["// TE10 port elements: port 0 (excited) at z = 0, port 1 at z = L."] + \
        list(port_records(guide, "RWP"))


def solve_file(guide, solver, iterations):
    lines = ["// Solve, then project the field on the TE10 mode of both ports."]
    lines.append("LinearSolver Diagonal = %s(%d, %d, %s);"
                 % (SOLVERS[solver], iterations, PRINT_INTERVAL, TOLERANCE))
    lines.append("Field.Solve(System);")
    return lines + list(port_records(guide, "PRWP"))


def main():
    parser = argparse.ArgumentParser(description="Writes a WR-90 step or iris data set.",
                                     formatter_class=DefaultsHelpFormatter)
    parser.add_argument("folder", help="where to write the files (created when missing)")
    parser.add_argument("--kind", choices=("step", "iris", "inductive", "hstep"), default="step",
                        help="an E-plane step, a capacitive iris, an inductive iris or an H-plane "
                             "step")
    parser.add_argument("--cells", type=int, default=4,
                        help="cells across the height b: even for the step, a multiple of 4 "
                             "for the iris (their grid lines fall on the step or on the "
                             "window's rims)")
    parser.add_argument("--nx", type=int, default=4, help="cells across the width a")
    parser.add_argument("--order", type=int, choices=sorted(ORDER_WORDS), default=2,
                        help="element order")
    parser.add_argument("--singular", type=float, metavar="S",
                        help="value of the singular nodes on the re-entrant edges (without it none)")
    parser.add_argument("--solver", choices=sorted(SOLVERS), default="qmr",
                        help="the iterative solver")
    # The limit covers the slowest converging cases docs/ACCURACY.md gives (52,413
    # QMR iterations); a case that converges stops long before it.
    parser.add_argument("--iterations", type=int, default=60000,
                        help="the solver's iteration limit")
    parser.add_argument("--threads", type=int, choices=range(1, 11), metavar="N",
                        help="thread count of the solver (1 to 10; without it one thread)")
    args = parser.parse_args()
    if args.cells < 2 or args.nx < 1:
        parser.error("at least 2 cells across b and 1 across a")
    # Grid lines fall on the step (b/2) or on the window's rims (0.254 b and
    # 0.746 b), with a quarter of the cells below and above the window.
    if args.kind == "step" and args.cells % 2:
        parser.error("--cells %d: the step needs an even number of cells across b, "
                     "half on either side of it" % args.cells)
    if args.kind == "iris" and args.cells % 4:
        parser.error("--cells %d: the iris needs a multiple of 4 cells across b, "
                     "a quarter above and below the window and half across it" % args.cells)
    guide = Guide(args.kind, args.cells, args.nx)
    data = {
        NAME + ".dat": main_file(guide, args.order, args.singular, args.threads),
        NAME + "-1.dat": volume_file(guide),
        NAME + "-2.dat": port_file(guide),
        NAME + "-5.dat": solve_file(guide, args.solver, args.iterations),
    }
    write_files(args.folder, data)


if __name__ == "__main__":
    main()
