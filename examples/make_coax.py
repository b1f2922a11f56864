#!/usr/bin/env python3
"""Writes the data set of a straight matched coaxial line.

The line (inner radius 1.5 mm, outer radius 3.5 mm) runs along z from 0 to
L. Both conductors are perfect; the filling has the relative permittivity
eps_r. The end z = 0 is the excited TEM port (port 0), the end z = L the
matched TEM port (port 1). The cross-section is a structured grid of
NR cells across the gap by NA cells around the axis, extruded in NZ layers
along z; each cell is split into six tetrahedra along its main diagonal in
the (radius, angle, z) index space, which keeps the faces of neighbouring
cells conforming, across the seam at angle 0 as well.

Flat elements (orders 1 to 4) take the straight-sided cells; the high-order
nodes are created by the CreateHONodes pass. With --curved the elements are
curved second-order ones: the script writes every mid-edge node itself, at
the middle of its edge in (radius, angle, z), so that the nodes of the
conductor walls lie on the circles, and lists the ten-node tetrahedra for
the CreateQHONodes pass. With --midpoints straight only the edges on the
walls keep that middle; the others get the middle of the straight edge, as
a mesher places the nodes of its second-order elements. --ray-jitter J
turns the vertices of every ray (one angle and z, all radii) by a
repeatable random angle of up to J facets, which makes the facets unequal
and the wall quadrilaterals bent (the rays on a part's planes stay there); --jitter SEED moves every grid vertex at
random, as a mesher places its points, by less than half the width of its
thinnest tetrahedron, so that no cell folds; a vertex of a wall or a port
stays on it, and one of a symmetry, cut or periodic plane moves only within
the plane. --twist turns the layers, which would turn a part's planes: it
takes the whole line and the contact model. For the contact
model, --rounded-cut writes the region y < 0's copies of the cut's vertices
one unit in the last place off the originals, and --reverse-lower writes
that region's wall triangles the other way round, as meshers that treat
each region on its own may.

    python3 make_coax.py [--order P | --curved [--midpoints straight]]
                         [--cells NR NA NZ] [--eps-r E] [--inner R]
                         [--outer R] [--length L]
                         [--frequency F] [--model KIND] [--turn DEG]
                         [--symmetric] [--twist] [--jitter SEED]
                         [--ray-jitter J] [--rounded-cut] [--reverse-lower]
                         FOLDER

writes into FOLDER, which it creates when needed, coax.dat (nodes,
materials, ports, walls and the run), coax-1.dat (volume elements),
coax-2.dat (port elements), coax-5.dat (solver, solve and port
projections), with --curved coax-6.dat (ten-node tetrahedra), and the files
of the model kind. A matched line reflects nothing and transmits
S21 = e^(+j k L), k = w sqrt(eps_r) / c. The mesh's line has a cut-off of
its own (about 2.7 GHz on the default cells), below which it does not hold
that answer: see --help.
"""

import argparse
import itertools
import math
import os
import random
import sys

# The number format and vector helpers of the waveguide script; no cache
# files are left next to the scripts.
sys.dont_write_bytecode = True
# The real path, so that a link to the script finds them too; a copy of the
# script needs them beside it or on PYTHONPATH.
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
try:
    from make_waveguide import (DefaultsHelpFormatter, cross, dot, number, sub,  # noqa: E402
                               write_files)
except ModuleNotFoundError as missing:
    sys.exit("%s: error: %s.py of QUENVAR's examples/ folder is not beside %s or on PYTHONPATH: "
             "copy it there too, or set PYTHONPATH to that folder"
             % (os.path.basename(sys.argv[0]), missing.name, os.path.realpath(__file__)))

NAME = "coax"

INNER = 0.0015   # inner radius (m)
OUTER = 0.0035   # outer radius (m)

TOLERANCE = "0.000000001"   # relative residual of the iterative solver
MAX_ITERATIONS = 50000
PRINT_INTERVAL = 5000

MATERIAL = 1   # the filling
PORT_IN = 2    # property set of port 0 (z = 0)
PORT_OUT = 3   # property set of port 1 (z = L)
LOWER = 4      # the filling of the region y < 0 of a contact model
SLAVE = 5      # periodic pair: slave side (y = 0)
MASTER = 6     # periodic pair: master side (x = 0)
PBC_TOLERANCE = "0.001"

# The angle each model spans around the axis.
SPANS = {"whole": 2.0 * math.pi, "contact": 2.0 * math.pi, "half": math.pi,
         "quarter": 0.5 * math.pi, "sector": 0.5 * math.pi}

ORDER_WORDS = {1: "1st", 2: "2nd", 3: "3rd", 4: "4th"}

# The fewest facets a conductor circle may have. The program takes wall
# facets as one smooth surface only where neighbouring ones meet at less
# than its sharp-edge angle of 66 degrees; the facets of a circle of N
# facets meet at 360 / N degrees, so a hexagon (60) is smooth and a
# pentagon (72) is not. A circle of fewer facets would be held as a polygon
# with sharp edges, whose field is not the coaxial line's.
MIN_WALL_FACETS = 6

# The part of the safe reach (half a tetrahedron's width) by which --jitter
# moves a vertex at most: the rest keeps a margin for the rounding of the
# written coordinates.
JITTER_SHARE = 0.9


def tetrahedron_width(p):
    """The least distance between two parallel planes that hold the
    tetrahedron between them: six times its volume over the largest of the
    cross products of a face's edges and of two opposite edges."""
    volume6 = abs(dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0]))))
    products = [cross(sub(p[b], p[a]), sub(p[c], p[a])) for a, b, c in itertools.combinations(range(4), 3)]
    products += [cross(sub(p[b], p[a]), sub(p[d], p[c])) for (a, b), (c, d) in
                 (((0, 1), (2, 3)), ((0, 2), (1, 3)), ((0, 3), (1, 2)))]
    return volume6 / max(math.sqrt(dot(q, q)) for q in products)


class Line:
    """The mesh of the line: grid indices (i across, j around, k along z)."""

    def __init__(self, nr, na, nz, length, model="whole", turn=0.0, jitter=None,
                 symmetric=False, straight_midpoints=False, ray_jitter=0.0, twist=0.0):
        self.nr, self.na, self.nz, self.length = nr, na, nz, length
        self.straight_midpoints = straight_midpoints
        self.ray_jitter = ray_jitter
        self.symmetric = symmetric
        # Layer k is turned by `twist` cells against layer 0.
        self.twist = twist
        self.rounded_cut = False
        self.reverse_lower = False
        self.model, self.turn = model, math.radians(turn)
        self.closed = model in ("whole", "contact")
        # Angle lines around the axis: a closed ring repeats its first one.
        self.around = na if self.closed else na + 1
        self.offsets = {}
        if jitter is not None:
            self.jitter(jitter)

    def key(self, i, j, k):
        """The grid vertex (i, j, k) with j taken around the axis."""
        return (i, j % self.around if self.closed else j, k)

    def plane_levels(self):
        """The angle indices of the planes that bound a part or cut a contact
        model: the symmetry planes of a half or a quarter, the periodic
        planes of a sector, the cut (angles 0 and 180) of a contact model."""
        if self.model == "whole":
            return ()
        return (0, self.na // 2) if self.model == "contact" else (0, self.na)

    def jitter(self, seed):
        """Moves every grid vertex at random, in angle and (off the ports) along
        z, by less than half the width of the thinnest tetrahedron it belongs
        to. A tetrahedron turns over only where its four vertices come to lie
        in one plane, which needs every vertex to move by half its width, so
        no cell folds, at any seed, twist or cell count. A turn keeps a wall
        vertex on its circle, and a move along z keeps a port vertex (which
        takes none) on its port; a vertex of a plane moves only along z,
        within the plane, and a sector's master plane takes the moves of its
        slave plane, so that the two sides stay copies."""
        reach = {}
        for t in self.tetrahedra():
            width = tetrahedron_width([self.position(*c) for c in t])
            for c in t:
                key = self.key(*c)
                reach[key] = min(reach.get(key, width), width)
        facet = SPANS[self.model] / self.na
        layer = self.length / self.nz
        rng = random.Random(seed)
        for k in range(self.nz + 1):
            for j in range(self.around):
                for i in range(self.nr + 1):
                    # The angle and the z offset each move the vertex by at
                    # most `step`, so by at most sqrt(2) step together (an arc
                    # of the angle is longer than its chord).
                    step = JITTER_SHARE * 0.5 * reach[(i, j, k)] / math.sqrt(2.0)
                    radius = INNER + (OUTER - INNER) * i / self.nr
                    dz = rng.uniform(-1, 1) * step / layer if 0 < k < self.nz else 0.0
                    turn = rng.uniform(-1, 1) * step / (radius * facet)
                    self.offsets[(i, j, k)] = (0.0 if j in self.plane_levels() else turn, dz)
        if self.model == "sector":
            for k in range(self.nz + 1):
                for i in range(self.nr + 1):
                    # The smaller reach of the two, so that neither folds.
                    slave, master = self.offsets[(i, 0, k)], self.offsets[(i, self.na, k)]
                    dz = min(slave[1], master[1], key=abs)
                    self.offsets[(i, 0, k)] = self.offsets[(i, self.na, k)] = (0.0, dz)

    def grid_count(self):
        return (self.nr + 1) * self.around * (self.nz + 1)

    def vertex(self, i, j, k, lower=False):
        """Id of the grid vertex (i, j, k); j is taken around the axis.

        The region y < 0 of a contact model (lower) takes doubled vertices
        on the cut, numbered after the grid: the line at angle 0 first."""
        jj = j % self.na if self.closed else j
        if lower and jj in (0, self.na // 2):
            side = 0 if jj == 0 else 1
            return self.grid_count() + 1 + i + (self.nr + 1) * (side + 2 * k)
        return 1 + i + (self.nr + 1) * (jj + self.around * k)

    def lower(self, corners):
        """Whether grid corners of one cell belong to the region y < 0 of a
        contact model."""
        js = [c[1] for c in corners]
        return self.model == "contact" and min(js) >= self.na // 2 and max(js) > self.na // 2

    def ids(self, corners):
        """Node ids of grid corners of one cell: the cells of the region
        y < 0 of a contact model take the doubled vertices of the cut."""
        lower = self.lower(corners)
        return [self.vertex(*c, lower=lower) for c in corners]

    def shift(self, j, k):
        """The angular offset (in facets) of the ray (j, k); linear between
        rays at fractional indices."""
        if not self.ray_jitter:
            return 0.0
        j0, k0 = math.floor(j), math.floor(k)
        total = 0.0
        for dj, dk in itertools.product((0, 1), repeat=2):
            weight = (1 - abs(j - j0 - dj)) * (1 - abs(k - k0 - dk))
            # The rays on the planes of a part stay on them.
            if not self.closed and (j0 + dj) % self.na == 0:
                continue
            if weight:
                seed = (j0 + dj) % self.na + self.na * (k0 + dk)
                total += weight * self.ray_jitter * (2.0 * random.Random(seed).random() - 1.0)
        return total

    def position(self, i, j, k):
        """Cartesian point of the (possibly fractional) grid index."""
        di, dz = self.offsets.get(self.key(i, j, k), (0.0, 0.0))
        r = INNER + (OUTER - INNER) * i / self.nr
        # The same expression as the whole ring's 2 pi j / NA.
        angle = SPANS[self.model] * (j + di + self.shift(j, k) - self.twist * k) / self.na \
            + self.turn
        # The index of the ray a turned layer puts here.
        turned = j - self.twist * k
        quarters = round(SPANS[self.model] / (0.5 * math.pi)) * int(turned)
        if (self.model != "whole" and self.turn == 0.0 and di == 0.0 and not self.ray_jitter
                and turned == int(turned)
                and quarters % self.na == 0):
            # The planes of a part lie exactly on the axes.
            c, s = ((1.0, 0.0), (0.0, 1.0), (-1.0, 0.0), (0.0, -1.0))[(quarters // self.na) % 4]
        else:
            c, s = math.cos(angle), math.sin(angle)
        return (r * c, r * s, self.length * (k + dz) / self.nz)

    def vertices(self):
        for k in range(self.nz + 1):
            for j in range(self.around):
                for i in range(self.nr + 1):
                    yield (i, j, k)

    def doubled_vertices(self):
        """The doubled vertices of a contact model's cut, in id order."""
        if self.model != "contact":
            return
        for k in range(self.nz + 1):
            for j in (0, self.na // 2):
                for i in range(self.nr + 1):
                    yield (i, j, k)

    def mirrored(self, j):
        """Whether the cells of angle index j are cut as the mirror image of
        their neighbours' (every other quarter of a symmetric ring)."""
        if not self.symmetric:
            return False
        per_quarter = self.na * (0.5 * math.pi) / SPANS[self.model]
        return int(j // per_quarter) % 2 == 1

    def cell_corner(self, corner, j):
        """A corner given in the cell's own index space: in a mirrored cell
        the angle offset runs backwards."""
        if self.mirrored(j):
            return (corner[0], 2 * j + 1 - corner[1], corner[2])
        return tuple(corner)

    def tetrahedra(self):
        """Six positively oriented tetrahedra per cell, as grid indices."""
        for k in range(self.nz):
            for j in range(self.na):
                for i in range(self.nr):
                    for axes in itertools.permutations(range(3)):
                        corner = [i, j, k]
                        corners = [self.cell_corner(corner, j)]
                        for axis in axes:
                            corner[axis] += 1
                            corners.append(self.cell_corner(corner, j))
                        p = [self.position(*c) for c in corners]
                        volume = dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0])))
                        if volume < 0:
                            corners[1], corners[2] = corners[2], corners[1]
                        yield corners

    def face_triangles(self, axis, level):
        """Triangles of the grid surface where index `axis` equals `level`.

        Each rectangle is cut along the diagonal from its lowest to its
        highest corner, as the tetrahedra of the adjacent cells cut it."""
        u, v = [d for d in range(3) if d != axis]
        counts = (self.nr, self.na, self.nz)
        for b, a in itertools.product(range(counts[v]), range(counts[u])):
            corners = []
            for da, db in ((0, 0), (1, 0), (1, 1), (0, 1)):
                index = [level] * 3
                index[u], index[v] = a + da, b + db
                cell = a if u == 1 else b if v == 1 else index[1]
                corners.append(self.cell_corner(index, cell) if axis != 1 else tuple(index))
            yield [corners[0], corners[1], corners[2]]
            yield [corners[0], corners[2], corners[3]]

    def oriented(self, triangle, outward_sign):
        """The triangle ordered so that (P2 - P0) x (P1 - P0) points away from
        the axis (outward_sign 1) or towards it (-1)."""
        p = [self.position(*c) for c in triangle]
        normal = cross(sub(p[2], p[0]), sub(p[1], p[0]))
        centre = [sum(q[d] for q in p) / 3.0 for d in range(3)]
        radial = (centre[0], centre[1], 0.0)
        if outward_sign * dot(normal, radial) < 0:
            return [triangle[0], triangle[2], triangle[1]]
        return triangle

    def walls(self):
        """Both conductor walls, every normal pointing out of the filling."""
        for level, sign in ((0, -1), (self.nr, 1)):
            for triangle in self.face_triangles(0, level):
                yield self.oriented(triangle, sign)

    def port(self, level):
        return list(self.face_triangles(2, level))

    def planes(self):
        """The triangles of the two planes that bound a part (j = 0 and
        j = NA), or of the cut of a contact model (angles 0 and 180)."""
        return [list(self.face_triangles(1, level)) for level in self.plane_levels()]

    def mid_edge_nodes(self):
        """Id and position of the middle node of every tetrahedron edge, numbered
        after the vertices in the order of first use. An edge on a conductor
        wall has its middle on the circle; with straight midpoints (as a
        mesher writes them) every other edge has its middle halfway along the
        straight edge, otherwise at the middle in (radius, angle, z)."""
        nodes = {}
        next_id = (self.nr + 1) * self.na * (self.nz + 1) + 1
        for t in self.tetrahedra():
            for a, b in itertools.combinations(t, 2):
                key = self.edge_key(a, b)
                if key not in nodes:
                    middle = tuple(0.5 * (x + y) for x, y in zip(a, b))
                    on_wall = a[0] == b[0] and a[0] in (0, self.nr)
                    if self.straight_midpoints and not on_wall:
                        p, q = self.position(*a), self.position(*b)
                        nodes[key] = (next_id, tuple(0.5 * (x + y) for x, y in zip(p, q)))
                    else:
                        nodes[key] = (next_id, self.position(*middle))
                    next_id += 1
        return nodes

    def edge_key(self, a, b):
        return tuple(sorted((self.vertex(*a), self.vertex(*b))))


def main_file(line, order, curved, eps_r, frequency):
    lines = []
    out = lines.append
    out("// Straight matched coaxial line (radii %g mm and %g mm, length %g mm, eps_r %g)"
        % (INNER * 1e3, OUTER * 1e3, line.length * 1e3, eps_r))
    out("// with a TEM port at each end; written by make_coax.py.")
    out("// Run it with: quenvar %s" % NAME)
    out("")
    out("// Grid vertices in metres (%d across the gap, %d around, %d along z)."
        % (line.nr, line.na, line.nz))
    for v in line.vertices():
        x, y, z = line.position(*v)
        out("No[%d] = P(%s, %s, %s);" % (line.vertex(*v), number(x), number(y), number(z)))
    if line.model == "contact":
        out("")
        out("// The doubled vertices of the cut y = 0, used by the region y < 0.")
        for v in line.doubled_vertices():
            x, y, z = line.position(*v)
            if line.rounded_cut:
                # One unit in the last place further from zero, as a mesher
                # that writes each region's points on its own may round them.
                x, y, z = (math.nextafter(c, 2.0 * c) for c in (x, y, z))
            out("No[%d] = P(%s, %s, %s);"
                % (line.vertex(*v, lower=True), number(x), number(y), number(z)))
    if curved:
        out("")
        out("// Mid-edge nodes of the curved second-order elements.")
        for key, (node, p) in sorted(line.mid_edge_nodes().items(), key=lambda e: e[1][0]):
            out("No[%d] = P(%s, %s, %s);" % (node, number(p[0]), number(p[1]), number(p[2])))
    out("")
    out("// The filling.")
    out("PROPERTIES[%d].REAL_ELECTRIC_PERMITTIVITY = %s;" % (MATERIAL, number(eps_r)))
    out("PROPERTIES[%d].REAL_MAGNETIC_PERMEABILITY = 1.0;" % MATERIAL)
    if line.model == "contact":
        out("// The filling of the region y < 0, a region of its own.")
        out("PROPERTIES[%d].REAL_ELECTRIC_PERMITTIVITY = %s;" % (LOWER, number(eps_r)))
        out("PROPERTIES[%d].REAL_MAGNETIC_PERMEABILITY = 1.0;" % LOWER)
    elif line.model == "sector":
        periodic_pair_lines(out)
    out("")
    out("// TEM ports: COMPLEX_IBC = [port number, x of the centre],")
    out("// COMPLEX_IBC_2o = [y, z of the centre], COMPLEX_NEUMANN_FLOW = [inner")
    out("// radius, outer radius, eps_r, mu_r].")
    for prop, port, z in ((PORT_IN, 0, 0.0), (PORT_OUT, 1, line.length)):
        out("PROPERTIES[%d].COMPLEX_IBC = [%d, 0.0];" % (prop, port))
        out("PROPERTIES[%d].COMPLEX_IBC_2o = [0.0, %s];" % (prop, number(z)))
        out("PROPERTIES[%d].COMPLEX_NEUMANN_FLOW = [%s, %s, %s, 1.0];"
            % (prop, number(INNER), number(OUTER), number(eps_r)))
    out("")
    out("ProblemType = E3D;")
    if curved:
        out("ProblemType = QE;")
        out("ProblemType = CreateQHONodes;")
    else:
        out("ProblemType = %s;" % ORDER_WORDS[order])
        out("ProblemType = CreateHONodes;")
    if line.model == "contact":
        out("// Tie the two regions by contact (%s-3.dat)." % NAME)
        out("ProblemType = MakeContact;")
    elif line.model == "sector":
        out("// Tie the sector's planes by the rotational periodic pair (%s-7.dat)." % NAME)
        out("ProblemType = ImposePBC;")
    out("")
    out("// Perfectly conducting walls, normals pointing out of the filling.")
    symmetry = ([tuple(line.ids(t)) for plane in line.planes() for t in plane]
                if line.model in ("half", "quarter") else [])
    walls = (tuple(line.ids(t)) for t in line.walls())
    if line.reverse_lower:
        # The region y < 0's walls the other way round, as a mesher that
        # orients each region's faces by its own rule may write them.
        walls = (tuple(line.ids([t[0], t[2], t[1]])) if line.lower(t) else tuple(line.ids(t))
                 for t in line.walls())
    walls_and_build(out, walls, "Line", frequency, symmetry)
    return lines


def walls_and_build(out, walls, group, frequency, symmetry=()):
    """The PEC wall triangles, the PMC symmetry triangles, the elements
    group and the build of one frequency."""
    omega = 2.0 * math.pi * frequency
    step = 2.0 * math.pi * 1.0e9
    for t in walls:
        out("PEC = Wall([%d, %d, %d]);" % tuple(t))
    if symmetry:
        out("")
        out("// Magnetic walls on the symmetry planes.")
        for t in symmetry:
            out("PMC = Symmetry([%d, %d, %d]);" % tuple(t))
    out("")
    out("// Fix the walls, number the equations and open the assembly.")
    out("ElementsGroup = %s;" % group)
    out("")
    out("// One frequency, %g GHz (angular frequency)." % (frequency / 1e9))
    out("SweepFrequency = Sweep(%s, %s, %s);"
        % (number(omega), number(omega + 0.5 * step), number(step)))
    out("ProblemType = Build;")


def volume_file(line):
    lines = ["// Volume elements of %s.dat: six tetrahedra per cell." % NAME]
    for t in line.tetrahedra():
        ids = line.ids(t)
        lower = line.model == "contact" and min(c[1] for c in t) >= line.na // 2
        material = LOWER if lower else MATERIAL
        lines.append("VE(%d, %d, %d, %d, %d);" % (ids[0], ids[1], ids[2], ids[3], material))
    return lines


def contact_file(line):
    lines = ["// Contact across the cut y = 0: the triangle of the region y > 0, then",
             "// its copy of the region y < 0."]
    for plane in line.planes():
        for t in plane:
            upper = [line.vertex(*c) for c in t]
            lower = [line.vertex(*c, lower=True) for c in t]
            lines.append("CE = Contact([%s]);" % ", ".join(str(n) for n in upper + lower))
    return lines


def periodic_file(line):
    lines = ["// Rotational periodic pair: the plane y = 0 (slaves) is the plane x = 0",
             "// (masters) turned by -90 degrees about the axis."]
    slaves, masters = line.planes()
    for side, prop in ((slaves, SLAVE), (masters, MASTER)):
        for t in side:
            ids = [line.vertex(*c) for c in t]
            lines.append("PBC(%d, %d, %d, 1, %d);" % (ids[0], ids[1], ids[2], prop))
    return lines


def port_triangles(line):
    for prop, level in ((PORT_IN, 0), (PORT_OUT, line.nz)):
        for t in line.port(level):
            yield line.ids(t), prop


def port_file(line):
    lines = ["// TEM port elements: port 0 (excited) at z = 0, port 1 at z = L."]
    for ids, prop in port_triangles(line):
        lines.append("COP(%d, %d, %d, %d);" % (ids[0], ids[1], ids[2], prop))
    return lines


def solve_file(line):
    lines = ["// Solve the system of this frequency, then project the field on the",
             "// TEM mode of both ports."]
    lines.append("LinearSolver Diagonal = Quasi_Minimal_Residual(%d, %d, %s);"
                 % (MAX_ITERATIONS, PRINT_INTERVAL, TOLERANCE))
    lines.append("Field.Solve(System);")
    for ids, prop in port_triangles(line):
        lines.append("PCOP(%d, %d, %d, %d);" % (ids[0], ids[1], ids[2], prop))
    return lines


def quadratic_file(line):
    """The ten-node tetrahedra: vertices, then the middle nodes of the edges
    (0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)."""
    middle = line.mid_edge_nodes()
    lines = ["// Ten-node tetrahedra of %s.dat for the CreateQHONodes pass." % NAME]
    for t in line.tetrahedra():
        ids = line.ids(t)
        edges = ((0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3))
        mids = [middle[line.edge_key(t[a], t[b])][0] for a, b in edges]
        lines.append("VEQ = Tetra([%s, %d]);" % (", ".join(str(n) for n in ids + mids), MATERIAL))
    return lines



def periodic_pair_lines(out):
    """The property lines of the periodic pair of the sector's two planes."""
    out("// Periodic pair: COMPLEX_IBC = [side code, tolerance].")
    out("PROPERTIES[%d].COMPLEX_IBC = [21, %s];" % (SLAVE, PBC_TOLERANCE))
    out("PROPERTIES[%d].COMPLEX_IBC = [22, %s];" % (MASTER, PBC_TOLERANCE))

def files(line, order, curved, eps_r, frequency):
    """File name -> content of the whole data set."""
    result = {
        NAME + ".dat": main_file(line, order, curved, eps_r, frequency),
        NAME + "-1.dat": volume_file(line),
        NAME + "-2.dat": port_file(line),
        NAME + "-5.dat": solve_file(line),
    }
    if curved:
        result[NAME + "-6.dat"] = quadratic_file(line)
    if line.model == "contact":
        result[NAME + "-3.dat"] = contact_file(line)
    elif line.model == "sector":
        result[NAME + "-7.dat"] = periodic_file(line)
    return result


def check_frequency(parser, frequency):
    """Refuses a frequency below 1 kHz: the option takes Hz, and a frequency
    typed in GHz (5 for 5 GHz) would model a line a billionth of its
    wavelength long."""
    if not frequency >= 1.0e3:
        parser.error("--frequency takes Hz (5e9 for 5 GHz); %g Hz is below 1 kHz" % frequency)


def main():
    global INNER, OUTER
    parser = argparse.ArgumentParser(
        description="Writes the coaxial-line data set.", formatter_class=DefaultsHelpFormatter,
        epilog="Low frequencies: no mesh holds the line's static field exactly, so the "
               "mesh gives the line a cut-off of its own and the matched line reflects "
               "more the lower the frequency (|S11| about lambda L / 2k, lambda the "
               "square of that cut-off's wave number). On the default 2 x 16 cells at "
               "order 2 the cut-off is near 2.7 GHz: |S11| 0.13 at 5 GHz, 0.63 at 1 GHz, "
               "0.97 at 200 MHz. More cells across the gap (lambda falls as h^(2p)) or a "
               "higher order bring it down. The program estimates that cut-off from the "
               "line's static field, as the wall rules hold it at the nodes of the "
               "tetrahedra next to each port's faces (or on the faces, where that is "
               "higher), and warns where the |S11| it gives exceeds 0.2 (see the README).")
    parser.add_argument("folder", help="where to write the files (created when missing)")
    parser.add_argument("--order", type=int, choices=(1, 2, 3, 4), default=2,
                        help="element order of the flat elements")
    parser.add_argument("--curved", action="store_true",
                        help="curved second-order elements (overrides --order)")
    parser.add_argument("--cells", nargs=3, type=int, metavar=("NR", "NA", "NZ"),
                        default=(2, 16, 4), help="cells across the gap, around and along z")
    parser.add_argument("--eps-r", type=float, default=1.0,
                        help="relative permittivity of the filling")
    parser.add_argument("--inner", type=float, default=INNER, metavar="R",
                        help="radius of the inner conductor in metres")
    parser.add_argument("--outer", type=float, default=OUTER, metavar="R",
                        help="radius of the outer conductor in metres")
    parser.add_argument("--length", type=float, default=0.01, help="length in metres")
    parser.add_argument("--frequency", type=float, default=5.0e9,
                        help="frequency in Hz (at least 1 kHz)")
    parser.add_argument("--model", choices=sorted(SPANS), default="whole",
                        help="the whole line, a part with symmetry planes, a contact cut or "
                             "a periodic sector")
    parser.add_argument("--turn", type=float, default=0.0, metavar="DEG",
                        help="turn the mesh about the axis by this angle")
    parser.add_argument("--symmetric", action="store_true",
                        help="cut the cells of every other quarter of the ring as the mirror "
                             "image of their neighbours'")
    parser.add_argument("--twist", action="store_true",
                        help="turn every layer by half a cell against the one before it")
    parser.add_argument("--jitter", type=int, metavar="SEED",
                        help="move the grid vertices at random, as a mesher places them "
                        "(each by less than half the width of its thinnest tetrahedron, so "
                        "that no cell folds)")
    parser.add_argument("--ray-jitter", type=float, default=0.0, metavar="J",
                        help="turn every ray of grid vertices by a repeatable random angle "
                        "of up to J facets (below 0.5), so that the facets differ")
    parser.add_argument("--midpoints", choices=("polar", "straight"), default="polar",
                        help="with --curved: where the middle nodes of the edges off the "
                        "walls sit")
    parser.add_argument("--rounded-cut", action="store_true",
                        help="contact model: write the region y < 0's copies of the cut's "
                        "vertices one unit in the last place off the originals")
    parser.add_argument("--reverse-lower", action="store_true",
                        help="contact model: write the wall triangles of the region y < 0 the "
                        "other way round")
    args = parser.parse_args()
    nr, na, nz = args.cells
    if nr < 1 or nz < 1:
        parser.error("the cell counts NR and NZ must be at least 1")
    facets = round(na * 2.0 * math.pi / SPANS[args.model])
    if facets < MIN_WALL_FACETS:
        parser.error("NA = %d cells give conductor circles of %d facets, which meet at %g "
                     "degrees: the walls need at least %d facets to be taken as circles"
                     % (na, facets, 360.0 / facets, MIN_WALL_FACETS))
    if (args.rounded_cut or args.reverse_lower) and args.model != "contact":
        parser.error("--rounded-cut and --reverse-lower need the contact model")
    if args.model == "contact" and na % 2:
        parser.error("a contact model needs an even number of cells around")
    if args.model == "sector" and (args.order != 2 or args.curved):
        parser.error("the periodic sector needs flat second-order elements")
    if args.model != "whole" and args.curved:
        parser.error("curved elements are written for the whole line only")
    if args.model != "whole" and args.turn != 0.0:
        parser.error("only the whole line can be turned")
    if args.twist and args.model in ("half", "quarter", "sector"):
        # Turned layers would turn the planes that bound the part with them,
        # into screw surfaces on which no symmetry or periodic pair holds.
        parser.error("--twist turns every layer about the axis, and with it the planes that "
                     "bound a %s model, which must stay planes: use --twist with --model whole "
                     "or contact" % args.model)
    if args.symmetric and (na * 0.5 * math.pi / SPANS[args.model]) % 1:
        parser.error("a symmetric ring needs a whole number of cells per quarter")
    if args.jitter is not None and args.curved:
        parser.error("the jittered mesh has flat elements only")
    if not args.eps_r > 0 or not args.length > 0:
        parser.error("eps_r and the length must be positive")
    if not 0 < args.inner < args.outer:
        parser.error("the radii must be positive and the inner one below the outer one")
    INNER, OUTER = args.inner, args.outer
    check_frequency(parser, args.frequency)
    if not 0.0 <= args.ray_jitter < 0.5:
        parser.error("the ray jitter must be at least 0 and below 0.5")
    line = Line(nr, na, nz, args.length, args.model, args.turn, args.jitter, args.symmetric,
                args.midpoints == "straight", args.ray_jitter, 0.5 if args.twist else 0.0)
    line.rounded_cut = args.rounded_cut
    line.reverse_lower = args.reverse_lower
    order = 2 if args.curved else args.order
    write_files(args.folder, files(line, order, args.curved, args.eps_r, args.frequency))


if __name__ == "__main__":
    main()
