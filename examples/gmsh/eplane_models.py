#!/usr/bin/python3
"""Writes reference models of conducting walls with re-entrant edges, meshed
by gmsh, as a QUENVAR data set and as a GetDP problem on the same mesh.

Models (WR-90: a = 22.86 mm along x, b = 10.16 mm along y at port 0; the
TE10 field points along the height b):

  bend-mitred       E-plane 90-degree bend, outer corner mitred by a
                    45-degree plane. Port 0 at z = -L (guide along +z,
                    x in [0, a], y in [0, b]); the guide turns towards +y
                    in the plane of b; port 1 at y = b + L (guide along +y,
                    x in [0, a], z in [0, b]). The inner corner, the line
                    y = b, z = 0 across the width, is a re-entrant
                    (270-degree) edge that the field crosses. The mitre
                    plane z - y = b - c cuts the right triangle of legs c
                    (--mitre, in units of b) off the outer corner
                    (y = 0, z = b).
  bend-square       the same bend with a square outer corner.
  open-end          WR-90 along z from z = -L to 0 (port 0 at z = -L,
                    x in [-a/2, a/2], y in [-b/2, b/2]) ending flush in a
                    conducting flange, the plane z = 0 inside a square of
                    side FLANGE, which opens into an air box of that square
                    up to z = H. The top and the four sides of the box are
                    absorbing (QUENVAR FF faces, GetDP first-order
                    Silver-Mueller condition). The guide's walls meet the
                    flange at re-entrant edges.
  tilted-end        a WR-90 along z (port 0 at z = 0, x in [0, a], y in
                    [0, b]) closed by one absorbing face tilted by --tilt
                    degrees about the x axis, the plane
                    z = 30 mm + y tan(tilt): the TE10 field meets it
                    obliquely and has a normal component there.
  iris              a capacitive iris in a straight WR-90 along z (port 0 at
                    z = -L, port 1 at z = L, x in [0, a], y in [0, b]):
                    two plates of IRIS_T along z from both broad walls,
                    leaving a window IRIS_G high in the middle; the four
                    plate edges across the width are re-entrant edges that
                    the field crosses.
  post              a capacitive post in the same guide: a round post of
                    radius POST_R from the broad wall y = b at x = a/2,
                    z = 0, POST_H long; the circle of its flat tip is a
                    curved re-entrant edge that the field crosses.
  step              an E-plane step in a WR-90 along z (port 0 at z = -L,
                    port 1 at z = L, x in [0, a]): the height b for z < 0,
                    STEP_H b for z > 0 (y from 0); the line y = STEP_H b,
                    z = 0 across the width is a re-entrant edge that the
                    field crosses.
  inductive-post    a full-height round post of radius POST_R in the
                    straight guide at x = a/2, z = 0, from broad wall to
                    broad wall (gmsh facets its circle with at least 7
                    points); the field runs along its facets' seams.
  post-irises       the capacitive post between two inductive irises at
                    z = -+IRISES_Z: plates IRIS_T thick from both narrow
                    walls, full height, leaving a window IRISES_W wide in the
                    middle; the field runs along the plates' rims.
  straight          a straight WR-90 of 30 mm along z (port 0 at z = 0,
                    port 1 at z = 30 mm), the check of both programs
                    against S21 = e^(+j beta L).
  coax-square-half  straight coaxial line along z from 0 to L, a square inner
                    conductor of side SIDE (sides along x and y) in a round
                    outer conductor of radius 3.5 mm, half of it (y >= 0):
                    the magnetic symmetry plane y = 0 runs through the axis
                    and the middles of two opposite sides of the square, so
                    the model holds two whole corners of it, at
                    (+-SIDE/2, SIDE/2). TEM ports at both ends with the
                    profile r_hat / r of a round line of radii 1.5 and
                    3.5 mm.

    /usr/bin/python3 eplane_models.py MODEL --lc MM [--freq GHZ ...] FOLDER

writes into FOLDER (created when missing):
  NAME.dat, NAME-1.dat, NAME-2.dat, NAME-5.dat   the QUENVAR data set,
                     second-order elements (CreateHONodes), diagonal QMR;
                     run it inside FOLDER as `quenvar NAME`
  NAME.msh           the same first-order tetrahedra (gmsh format 2.2), with
                     the physical groups 1 volume, 10 port 0, 11 port 1,
                     20 conducting walls, 30 absorbing faces, 40 magnetic
                     symmetry plane; node k of the data set is the k-th
                     smallest node tag of the .msh file
  NAME.pro, model_data.pro  the GetDP problem (second-order edge elements)
                     and its model data; run_getdp.py beside this script
                     solves it at each frequency and writes
                     getdp_results.txt
  model.json         the model, its mesh and its counts
NAME is "bend" for the bends, "open" for the open end, "iris" for the iris, "step" for the
step, "post" for the posts (with or without irises), "coax" for the coaxial line and "guide"
for the straight guide. gmsh runs on one thread, so the mesh is the same on every run of one
gmsh version.

S parameters in both programs refer to the port planes and to the port
modes as QUENVAR's port properties give them: at a waveguide port the
profile e = eb sin(pi u / a), u measured from the corner O along the width
a and eb the unit vector from O along the height b; at a coaxial port
e = r_hat / r about the port's centre. S_p = int E.e dS / int e.e dS over
the port's faces for the incident wave e at port 0 (less 1 at port 0), with
the time factor e^(-j w t): a matched guide of length L gives
S21 = e^(+j beta L).
"""

import argparse
import json
import math
import os
import shutil
import sys

# The number writer and the vector helpers of the project's own generators.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), ".."))
from make_waveguide import cross, dot, import_gmsh, node_lines, number, sub  # noqa: E402

A = 0.02286     # WR-90 width (m)
B = 0.01016     # WR-90 height (m)
ARM = 0.025     # straight arms of the bends and the guide of the open end (m)
MITRE = 0.8     # legs of the mitre's triangle, in units of b
FLANGE = 0.060  # side of the square flange (m)
BOX = 0.020     # depth of the air box beyond the flange (m)
OUTER = 0.0035  # outer radius of the coaxial line (m)
INNER = 0.0015  # inner radius of the coaxial port's profile (m)
SIDE = 0.0027   # side of the square inner conductor (m): its sides lie 0.15 mm inside the
                # port profile's inner radius, within the 5% of the outer radius
                # by which a coaxial port's faces may leave its annulus
COAX_L = 0.010  # length of the coaxial line (m)

ORDER_WORDS = {1: "1st", 2: "2nd", 3: "3rd", 4: "4th"}
TOLERANCE = "0.000000001"
MAX_ITERATIONS = 60000
PRINT_INTERVAL = 1000
THREADS = 4

VOLUME, PORT0, PORT1, PEC, ABC, PMC = 1, 10, 11, 20, 30, 40
TOL = 1e-6  # OpenCASCADE bounding boxes are a little larger than the surface (m)
MATERIAL = 1
PROP_PORT0 = 2
PROP_PORT1 = 3

STRAIGHT_L = 0.030  # length of the straight check guide (m)
IRIS_T = 0.001      # thickness of the iris plates along z (m)
IRIS_G = 0.005      # height of the iris window (m)
POST_R = 0.001      # radius of the capacitive post (m)
POST_H = 0.005      # length of the post into the guide (m)
STEP_H = 0.6        # height of the guide beyond the E-plane step, in units of b
IRISES_W = 0.012    # window of the inductive irises beside the post (m)
IRISES_Z = 0.015    # distance of the inductive irises from the post (m)

MODELS = ("bend-mitred", "bend-square", "open-end", "coax-square-half", "straight", "tilted-end", "iris",
          "post", "step", "inductive-post", "post-irises")
NAMES = {"bend-mitred": "bend", "bend-square": "bend", "open-end": "open",
         "coax-square-half": "coax", "straight": "guide", "tilted-end": "guide", "iris": "iris",
         "post": "post", "step": "step", "inductive-post": "post", "post-irises": "post"}
TILT = 30.0  # degrees of the tilted end face
DEFAULT_FREQUENCIES = {"bend-mitred": [9.0, 10.0, 11.0], "bend-square": [9.0, 10.0, 11.0],
                       "open-end": [9.0, 10.0, 11.0], "coax-square-half": [5.0],
                       "straight": [9.0, 10.0, 11.0], "tilted-end": [9.0, 10.0, 11.0],
                       "iris": [8.5, 10.0, 11.5], "post": [8.5, 10.0, 11.5], "step": [8.5, 10.0, 11.5],
                       "inductive-post": [8.5, 10.0, 11.5], "post-irises": [8.5, 10.0, 11.5]}


# ---------------------------------------------------------------- geometry

def bend_ports(L):
    """The TE10 ports of the bend: (number, property, O, corner of b, corner
    of a). Port 1's height runs from z = b to z = 0, so that its field
    direction (-z) is port 0's (+y) turned with the guide about the x axis
    (the field points towards the inner corner on both arms)."""
    return [(0, PROP_PORT0, (0.0, 0.0, -L), (0.0, B, -L), (A, 0.0, -L)),
            (1, PROP_PORT1, (0.0, B + L, B), (0.0, B + L, 0.0), (A, B + L, B))]


def straight_ports():
    L = STRAIGHT_L
    return [(0, PROP_PORT0, (0.0, 0.0, 0.0), (0.0, B, 0.0), (A, 0.0, 0.0)),
            (1, PROP_PORT1, (0.0, 0.0, L), (0.0, B, L), (A, 0.0, L))]


def te10_port_lines(out, ports):
    """Writes the TE10 ports' property statements of (port, property id,
    corner O, corner at the end of b, corner at the end of a) with their
    comment."""
    out("// TE10 ports: COMPLEX_IBC = [port number, x of the corner O],")
    out("// COMPLEX_IBC_2o = [y, z of O], COMPLEX_NEUMANN_FLOW = [corner at the end")
    out("// of the height b (field direction), corner at the end of the width a].")
    for port, prop, o, cb, ca in ports:
        out("PROPERTIES[%d].COMPLEX_IBC = [%d, %s];" % (prop, port, number(o[0])))
        out("PROPERTIES[%d].COMPLEX_IBC_2o = [%s, %s];" % (prop, number(o[1]), number(o[2])))
        out("PROPERTIES[%d].COMPLEX_NEUMANN_FLOW = [%s];" % (prop, ", ".join(number(c) for c in cb + ca)))


def port_statements(ports_title, triangles_of, port_word="RWP", proj_word="PRWP"):
    """The port faces of ports 0 and 1 (triangles_of(group) gives a group's
    triangles) and the solve with the projections on the ports' modes: the
    lines of the -2 and -5 side files."""
    ports = [ports_title]
    projections = ["// Solve, then project the field on the mode of each port.",
                   "LinearSolver Diagonal = Quasi_Minimal_Residual(%d, %d, %s);"
                   % (MAX_ITERATIONS, PRINT_INTERVAL, TOLERANCE),
                   "Field.Solve(System);"]
    for group, prop in ((PORT0, PROP_PORT0), (PORT1, PROP_PORT1)):
        for t in triangles_of(group):
            ports.append("%s(%d, %d, %d, %d);" % (port_word, t[0], t[1], t[2], prop))
            projections.append("%s(%d, %d, %d, %d);" % (proj_word, t[0], t[1], t[2], prop))
    return ports, projections


def element_nodes(gmsh, dim, tag):
    """The node tags of the first-order simplices (triangles for dim 2,
    tetrahedra for dim 3) of one gmsh entity, a list each."""
    kind, count, what = (2, 3, "surface") if dim == 2 else (4, 4, "volume")
    types, _, nodes = gmsh.model.mesh.getElements(dim, tag)
    found = []
    for got, flat in zip(types, nodes):
        if got != kind:
            raise RuntimeError("gmsh gave %s elements of type %d" % (what, got))
        found += [[int(n) for n in flat[i:i + count]] for i in range(0, len(flat), count)]
    return found


def through_ports(L):
    """Port 0 at z = -L and port 1 at z = L of a guide along z."""
    return [(0, PROP_PORT0, (0.0, 0.0, -L), (0.0, B, -L), (A, 0.0, -L)),
            (1, PROP_PORT1, (0.0, 0.0, L), (0.0, B, L), (A, 0.0, L))]


def waveguide_ports(model):
    if model in ("iris", "post", "inductive-post", "post-irises"):
        return through_ports(ARM)
    if model == "step":
        return [(0, PROP_PORT0, (0.0, 0.0, -ARM), (0.0, B, -ARM), (A, 0.0, -ARM)),
                (1, PROP_PORT1, (0.0, 0.0, ARM), (0.0, STEP_H * B, ARM), (A, 0.0, ARM))]
    if model.startswith("bend"):
        return bend_ports(ARM)
    if model == "straight":
        return straight_ports()
    if model == "tilted-end":
        return straight_ports()[:1]
    return open_ports(ARM)


def build_straight(gmsh):
    gmsh.model.occ.addBox(0.0, 0.0, 0.0, A, B, STRAIGHT_L)
    gmsh.model.occ.synchronize()

    def classify(bb):
        x0, y0, z0, x1, y1, z1 = bb
        if abs(z1 - z0) < TOL:
            return PORT0 if abs(z0) < TOL else PORT1
        return PEC
    return classify


def extrude_section(gmsh, yz):
    """The polygon of (y, z) corners in the plane x = 0, extruded over the
    width a."""
    occ = gmsh.model.occ
    points = [occ.addPoint(0.0, y, z) for y, z in yz]
    lines = [occ.addLine(points[k], points[(k + 1) % len(points)]) for k in range(len(points))]
    face = occ.addPlaneSurface([occ.addCurveLoop(lines)])
    occ.extrude([(2, face)], A, 0.0, 0.0)
    occ.synchronize()


def build_tilted(gmsh, tilt):
    """The guide's section in the plane x = 0, its end cut at the tilt,
    extruded over the width a."""
    L = STRAIGHT_L
    rise = B * math.tan(math.radians(tilt))
    yz = [(0.0, 0.0), (B, 0.0), (B, L + rise), (0.0, L)]
    extrude_section(gmsh, yz)

    def classify(box):
        x0, y0, z0, x1, y1, z1 = box
        if abs(z1 - z0) < TOL and abs(z0) < TOL:
            return PORT0
        if z0 > L / 2 and abs(x1 - x0) > TOL and abs(y1 - y0) > TOL:
            return ABC
        return PEC
    return classify


def through_classify(box):
    x0, y0, z0, x1, y1, z1 = box
    if abs(z1 - z0) < TOL and abs(z0 + ARM) < TOL:
        return PORT0
    if abs(z1 - z0) < TOL and abs(z0 - ARM) < TOL:
        return PORT1
    return PEC


def build_iris(gmsh):
    """The guide's section in the plane x = 0 with both plates cut out,
    extruded over the width a."""
    L, t, d = ARM, IRIS_T / 2, (B - IRIS_G) / 2
    yz = [(0.0, -L), (B, -L), (B, -t), (B - d, -t), (B - d, t), (B, t), (B, L), (0.0, L), (0.0, t),
          (d, t), (d, -t), (0.0, -t)]
    extrude_section(gmsh, yz)
    return through_classify


def build_post(gmsh):
    occ = gmsh.model.occ
    guide = occ.addBox(0.0, 0.0, -ARM, A, B, 2 * ARM)
    post = occ.addCylinder(A / 2, B - POST_H, 0.0, 0.0, POST_H + B, 0.0, POST_R)
    occ.cut([(3, guide)], [(3, post)])
    occ.synchronize()
    return through_classify


def build_step(gmsh):
    """The stepped section in the plane x = 0, extruded over the width a."""
    L, h = ARM, STEP_H * B
    extrude_section(gmsh, [(0.0, -L), (B, -L), (B, 0.0), (h, 0.0), (h, L), (0.0, L)])
    return through_classify


def build_inductive_post(gmsh):
    occ = gmsh.model.occ
    guide = occ.addBox(0.0, 0.0, -ARM, A, B, 2 * ARM)
    post = occ.addCylinder(A / 2, -B, 0.0, 0.0, 3 * B, 0.0, POST_R)
    occ.cut([(3, guide)], [(3, post)])
    occ.synchronize()
    return through_classify


def build_post_irises(gmsh):
    occ = gmsh.model.occ
    guide = occ.addBox(0.0, 0.0, -ARM, A, B, 2 * ARM)
    post = occ.addCylinder(A / 2, B - POST_H, 0.0, 0.0, POST_H + B, 0.0, POST_R)
    side = (A - IRISES_W) / 2
    plates = [occ.addBox(x, -B, z - IRIS_T / 2, side, 3 * B, IRIS_T)
              for x in (0.0, A - side) for z in (-IRISES_Z, IRISES_Z)]
    occ.cut([(3, guide)], [(3, post)] + [(3, p) for p in plates])
    occ.synchronize()
    return through_classify


def open_ports(L):
    return [(0, PROP_PORT0, (-A / 2, -B / 2, -L), (-A / 2, B / 2, -L), (A / 2, -B / 2, -L))]


def build_bend(gmsh, mitre):
    """The L-shaped section in the plane x = 0, extruded over the width a."""
    L = ARM
    yz = [(0.0, -L), (B, -L), (B, 0.0), (B + L, 0.0), (B + L, B)]
    if mitre is None:
        yz += [(0.0, B)]
    else:
        c = mitre * B
        yz += [(c, B), (0.0, B - c)]
    extrude_section(gmsh, yz)

    def classify(box):
        x0, y0, z0, x1, y1, z1 = box
        if abs(z1 - z0) < TOL and abs(z0 + L) < TOL:
            return PORT0
        if abs(y1 - y0) < TOL and abs(y0 - (B + L)) < TOL:
            return PORT1
        return PEC
    return classify


def build_open(gmsh):
    occ = gmsh.model.occ
    L = ARM
    guide = occ.addBox(-A / 2, -B / 2, -L, A, B, L)
    box = occ.addBox(-FLANGE / 2, -FLANGE / 2, 0.0, FLANGE, FLANGE, BOX)
    occ.fuse([(3, guide)], [(3, box)])
    occ.synchronize()

    def classify(bb):
        x0, y0, z0, x1, y1, z1 = bb
        flat = [abs(x1 - x0) < TOL, abs(y1 - y0) < TOL, abs(z1 - z0) < TOL]
        if flat[2] and abs(z0 + L) < TOL:
            return PORT0
        if flat[2] and abs(z0 - BOX) < TOL:
            return ABC
        if flat[0] and abs(abs(x0) - FLANGE / 2) < TOL:
            return ABC
        if flat[1] and abs(abs(y0) - FLANGE / 2) < TOL:
            return ABC
        return PEC
    return classify


def build_coax(gmsh):
    occ = gmsh.model.occ
    disk = occ.addDisk(0, 0, 0, OUTER, OUTER)
    square = occ.addRectangle(-SIDE / 2, -SIDE / 2, 0, SIDE, SIDE)
    ring, _ = occ.cut([(2, disk)], [(2, square)])
    upper = occ.addRectangle(-2 * OUTER, 0, 0, 4 * OUTER, 2 * OUTER)
    section, _ = occ.intersect(ring, [(2, upper)])
    occ.extrude(section, 0, 0, COAX_L)
    occ.synchronize()

    def classify(bb):
        x0, y0, z0, x1, y1, z1 = bb
        if abs(z1 - z0) < TOL:
            return PORT0 if abs(z0) < TOL else PORT1
        if abs(y1 - y0) < TOL and abs(y0) < TOL:
            return PMC
        return PEC
    return classify


def coax_ports():
    return [(0, PROP_PORT0, (0.0, 0.0, 0.0)), (1, PROP_PORT1, (0.0, 0.0, COAX_L))]


class Mesh:
    def __init__(self, positions, tetrahedra, faces, tags):
        self.positions = positions   # node k + 1 at positions[k]
        self.tetrahedra = tetrahedra  # node ids from 1
        self.faces = faces            # group -> triangles (node ids)
        self.tags = tags              # node k + 1 is gmsh node tags[k]


def start_gmsh(program, model):
    """gmsh started quietly on one thread (the same mesh on every run of one
    gmsh version), with an empty model of the name."""
    gmsh = import_gmsh()
    gmsh.initialize([program], readConfigFiles=False)
    gmsh.option.setNumber("General.Terminal", 0)
    for option in ("General.NumThreads", "Mesh.MaxNumThreads1D", "Mesh.MaxNumThreads2D", "Mesh.MaxNumThreads3D"):
        gmsh.option.setNumber(option, 1)
    gmsh.model.add(model)
    return gmsh


def generate_mesh(gmsh, msh_path, lc, lc_min=None, size=None):
    """Meshes the model at size lc (lc_min the smallest, size an optional
    callback of gmsh's form), writes it to msh_path in format 2.2 and returns
    the node positions by tag."""
    for option in ("MeshSizeExtendFromBoundary", "MeshSizeFromPoints", "MeshSizeFromCurvature"):
        gmsh.option.setNumber("Mesh." + option, 0)
    gmsh.option.setNumber("Mesh.MeshSizeMax", lc)
    gmsh.option.setNumber("Mesh.MeshSizeMin", lc if lc_min is None else lc_min)
    if size is not None:
        gmsh.model.mesh.setSizeCallback(size)
    gmsh.model.mesh.generate(3)
    gmsh.option.setNumber("Mesh.MshFileVersion", 2.2)
    gmsh.option.setNumber("Mesh.SaveAll", 0)
    gmsh.write(msh_path)
    node_tags, coordinates, _ = gmsh.model.mesh.getNodes()
    return {int(t): tuple(coordinates[3 * i:3 * i + 3]) for i, t in enumerate(node_tags)}


def mesh_model(model, lc, msh_path, mitre):
    gmsh = start_gmsh("eplane_models", model)
    try:
        builders = {"bend-mitred": lambda: build_bend(gmsh, mitre), "bend-square": lambda: build_bend(gmsh, None),
                    "tilted-end": lambda: build_tilted(gmsh, mitre), "open-end": lambda: build_open(gmsh),
                    "straight": lambda: build_straight(gmsh), "iris": lambda: build_iris(gmsh),
                    "post": lambda: build_post(gmsh), "step": lambda: build_step(gmsh),
                    "inductive-post": lambda: build_inductive_post(gmsh),
                    "post-irises": lambda: build_post_irises(gmsh)}
        classify = builders.get(model, lambda: build_coax(gmsh))()
        groups = {}
        for _, tag in gmsh.model.getEntities(2):
            groups.setdefault(classify(gmsh.model.getBoundingBox(2, tag)), []).append(tag)
        volumes = [tag for _, tag in gmsh.model.getEntities(3)]
        gmsh.model.addPhysicalGroup(3, volumes, VOLUME)
        gmsh.model.setPhysicalName(3, VOLUME, "Vol")
        names = {PORT0: "Port0", PORT1: "Port1", PEC: "PEC", ABC: "ABC", PMC: "PMC"}
        for group, tags in sorted(groups.items()):
            gmsh.model.addPhysicalGroup(2, tags, group)
            gmsh.model.setPhysicalName(2, group, names[group])
        where = generate_mesh(gmsh, msh_path, lc)
        tetrahedra = []
        for tag in volumes:
            tetrahedra += element_nodes(gmsh, 3, tag)
        faces = {}
        for group, tags in groups.items():
            for tag in tags:
                faces.setdefault(group, []).extend(element_nodes(gmsh, 2, tag))
    finally:
        gmsh.finalize()

    used = sorted({n for t in tetrahedra for n in t})
    renumber = {tag: k + 1 for k, tag in enumerate(used)}
    positions = [where[tag] for tag in used]
    tetrahedra = [[renumber[n] for n in t] for t in tetrahedra]
    for t in tetrahedra:
        p = [positions[n - 1] for n in t]
        if dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0]))) < 0:
            t[1], t[2] = t[2], t[1]
    faces = {g: [[renumber[n] for n in t] for t in ts] for g, ts in faces.items()}
    return Mesh(positions, tetrahedra, faces, used)


# ---------------------------------------------------------------- QUENVAR

def sweep_lines(out, frequencies):
    """One sweep over evenly spaced frequencies (GHz), else one build per
    frequency (each build rewrites the graph files; the console keeps all)."""
    ghz = sorted(frequencies)
    steps = [round((g - ghz[0]) * 1e6) for g in ghz]
    step = steps[1] if len(ghz) > 1 else 1000000
    if all(s == i * step for i, s in enumerate(steps)):
        w0 = 2 * math.pi * ghz[0] * 1e9
        dw = 2 * math.pi * step * 1e3
        wend = w0 + (len(ghz) - 0.5) * dw
        out("// %s GHz (angular frequencies)." % ", ".join("%g" % g for g in ghz))
        out("SweepFrequency = Sweep(%s, %s, %s);" % (number(w0), number(wend), number(dw)))
        out("ProblemType = Build;")
        return
    for g in ghz:
        w = 2 * math.pi * g * 1e9
        out("// %g GHz." % g)
        out("SweepFrequency = Sweep(%s, %s, %s);" % (number(w), number(w + math.pi * 1e9),
                                                      number(2 * math.pi * 1e9)))
        out("ProblemType = Build;")


def quenvar_files(model, name, mesh, lc, frequencies, mitre):
    main = []
    out = main.append
    if model.startswith("bend"):
        what = ("WR-90 E-plane 90-degree bend, outer corner %s, arms of %g mm"
                % ("mitred (legs %g b)" % mitre if model == "bend-mitred" else "square", ARM * 1e3))
    elif model == "open-end":
        what = ("WR-90 of %g mm ending in a %g mm square flange, air box %g mm deep, absorbing faces"
                % (ARM * 1e3, FLANGE * 1e3, BOX * 1e3))
    elif model == "straight":
        what = "straight WR-90 of %g mm, a TE10 port at each end" % (STRAIGHT_L * 1e3)
    elif model == "iris":
        what = ("WR-90 capacitive iris, plates %g mm thick, window %g mm high, guide from -%g to %g mm"
                % (IRIS_T * 1e3, IRIS_G * 1e3, ARM * 1e3, ARM * 1e3))
    elif model == "post":
        what = ("WR-90 capacitive post of radius %g mm, %g mm long from the broad wall, guide from "
                "-%g to %g mm" % (POST_R * 1e3, POST_H * 1e3, ARM * 1e3, ARM * 1e3))
    elif model == "step":
        what = ("WR-90 E-plane step from b to %g b, guide from -%g to %g mm" % (STEP_H, ARM * 1e3, ARM * 1e3))
    elif model == "inductive-post":
        what = ("WR-90 full-height inductive post of radius %g mm, guide from -%g to %g mm"
                % (POST_R * 1e3, ARM * 1e3, ARM * 1e3))
    elif model == "post-irises":
        what = ("WR-90 capacitive post of radius %g mm, %g mm long, between inductive irises (%g mm "
                "plates, %g mm windows) at -+%g mm, guide from -%g to %g mm"
                % (POST_R * 1e3, POST_H * 1e3, IRIS_T * 1e3, IRISES_W * 1e3, IRISES_Z * 1e3, ARM * 1e3,
                   ARM * 1e3))
    elif model == "tilted-end":
        what = ("WR-90 of %g mm closed by an absorbing face tilted %g degrees about x"
                % (STRAIGHT_L * 1e3, mitre))
    else:
        what = ("half coaxial line (y >= 0), square inner conductor of side %g mm, outer radius "
                "%g mm, length %g mm" % (SIDE * 1e3, OUTER * 1e3, COAX_L * 1e3))
    out("// %s;" % what)
    out("// gmsh first-order tetrahedra of size %g mm (the same mesh as %s.msh), second" % (lc * 1e3, name))
    out("// order by CreateHONodes; written by eplane_models.py. Run it with: quenvar %s" % name)
    out("")
    out("// Mesh vertices in metres (node k is the k-th smallest node tag of %s.msh)." % name)
    node_lines(out, mesh.positions)
    out("// Vacuum.")
    out("PROPERTIES[%d].REAL_ELECTRIC_PERMITTIVITY = 1.0;" % MATERIAL)
    out("PROPERTIES[%d].REAL_MAGNETIC_PERMEABILITY = 1.0;" % MATERIAL)
    out("")
    if model == "coax-square-half":
        out("// TEM ports: COMPLEX_IBC = [port number, x of the centre],")
        out("// COMPLEX_IBC_2o = [y, z of the centre], COMPLEX_NEUMANN_FLOW = [inner")
        out("// radius, outer radius, eps_r, mu_r] of the profile r_hat / r.")
        for port, prop, centre in coax_ports():
            out("PROPERTIES[%d].COMPLEX_IBC = [%d, %s];" % (prop, port, number(centre[0])))
            out("PROPERTIES[%d].COMPLEX_IBC_2o = [%s, %s];" % (prop, number(centre[1]), number(centre[2])))
            out("PROPERTIES[%d].COMPLEX_NEUMANN_FLOW = [%s, %s, 1.0, 1.0];"
                % (prop, number(INNER), number(OUTER)))
    else:
        te10_port_lines(out, waveguide_ports(model))
    out("")
    out("ProblemType = E3D;")
    out("ProblemType = %s;" % ORDER_WORDS[2])
    out("ProblemType = %dpr;" % THREADS)
    out("ProblemType = CreateHONodes;")
    out("")
    out("// Perfectly conducting walls.")
    for t in mesh.faces.get(PEC, []):
        out("PEC = Wall([%d, %d, %d]);" % tuple(t))
    if PMC in mesh.faces:
        out("")
        out("// Magnetic wall on the symmetry plane y = 0.")
        for t in mesh.faces[PMC]:
            out("PMC = Symmetry([%d, %d, %d]);" % tuple(t))
    out("")
    out("// Fix the walls, number the equations and open the assembly.")
    out("ElementsGroup = Guide;")
    out("")
    sweep_lines(out, frequencies)

    volume = ["// Volume elements of %s.dat: the tetrahedra of gmsh, vacuum." % name]
    for t in mesh.tetrahedra:
        volume.append("VE(%d, %d, %d, %d, %d);" % (t[0], t[1], t[2], t[3], MATERIAL))

    port_word, proj_word = ("COP", "PCOP") if model == "coax-square-half" else ("RWP", "PRWP")
    ports, projections = port_statements(
        "// Port faces: port 0 (excited)%s." % (", port 1" if PORT1 in mesh.faces else ""),
        lambda group: mesh.faces.get(group, []), port_word, proj_word)
    if ABC in mesh.faces:
        ports.append("// First-order absorbing faces of the air box.")
        for t in mesh.faces[ABC]:
            ports.append("FF(%d, %d, %d);" % tuple(t))
    return {name + ".dat": main, name + "-1.dat": volume, name + "-2.dat": ports,
            name + "-5.dat": projections}


# ---------------------------------------------------------------- GetDP

def getdp_waveguide_ports(ports):
    """The model data of TE10 ports: the corner O, the unit vectors along the
    height (field direction) and the width, and the width of each port."""
    lines = ["PortKind = 1;  // TE10 waveguide ports", "NumPorts = %d;" % len(ports)]
    for port, _, o, cb, ca in ports:
        sb = math.sqrt(sum((p - q) ** 2 for p, q in zip(cb, o)))
        sa = math.sqrt(sum((p - q) ** 2 for p, q in zip(ca, o)))
        eb = [(p - q) / sb for p, q in zip(cb, o)]
        ea = [(p - q) / sa for p, q in zip(ca, o)]
        lines.append("O%dx = %r; O%dy = %r; O%dz = %r;" % (port, o[0], port, o[1], port, o[2]))
        lines.append("Eb%dx = %r; Eb%dy = %r; Eb%dz = %r;" % (port, eb[0], port, eb[1], port, eb[2]))
        lines.append("Ea%dx = %r; Ea%dy = %r; Ea%dz = %r;" % (port, ea[0], port, ea[1], port, ea[2]))
        lines.append("Width%d = %r;" % (port, sa))
    return lines


def getdp_data(model, name, frequencies, lc):
    lines = ["// Model data of %s.pro, written by eplane_models.py." % name,
             "// %s, gmsh mesh size %g mm." % (model, lc * 1e3),
             "DefineConstant[ freq = %s ];  // Hz; getdp ... -setnumber freq F" % repr(frequencies[0] * 1e9)]
    if model == "coax-square-half":
        lines.append("PortKind = 2;  // coaxial TEM ports: beta = k, profile r_hat / r")
        lines.append("NumPorts = 2;")
        for port, _, c in coax_ports():
            lines.append("C%dx = %r; C%dy = %r; C%dz = %r;" % (port, c[0], port, c[1], port, c[2]))
    else:
        lines += getdp_waveguide_ports(waveguide_ports(model))
    lines.append("HasABC = %d;" % (1 if model in ("open-end", "tilted-end") else 0))
    return lines


def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for file_name, lines in files.items():
        with open(os.path.join(folder, file_name), "w", newline="\n") as f:
            f.write("\n".join(lines) + "\n")


def parse_lc(text):
    if text in ("b/3", "b3"):
        return B / 3
    return float(text) * 1e-3


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("model", choices=MODELS)
    parser.add_argument("folder")
    parser.add_argument("--lc", required=True, help="mesh size in mm, or b/3")
    # The defaults of the table, each list with the models that take it.
    defaults = {}
    for model in MODELS:
        defaults.setdefault(" ".join("%g" % g for g in DEFAULT_FREQUENCIES[model]), []).append(model)
    parser.add_argument("--freq", type=float, nargs="+", metavar="GHZ",
                        help="frequencies in GHz (default %s)"
                        % "; ".join("%s for %s" % (f, ", ".join(m)) for f, m in defaults.items()))
    parser.add_argument("--mitre", type=float, default=MITRE,
                        help="legs of the mitre's triangle in units of b (bend-mitred)")
    parser.add_argument("--tilt", type=float, default=TILT,
                        help="tilt of the absorbing end face in degrees (tilted-end)")
    args = parser.parse_args()
    lc = parse_lc(args.lc)
    frequencies = args.freq or DEFAULT_FREQUENCIES[args.model]
    name = NAMES[args.model]
    os.makedirs(args.folder, exist_ok=True)
    msh = os.path.join(args.folder, name + ".msh")
    # The tilted end's angle takes the place of the mitre's legs.
    shape = args.tilt if args.model == "tilted-end" else args.mitre
    mesh = mesh_model(args.model, lc, msh, shape)
    files = quenvar_files(args.model, name, mesh, lc, frequencies, shape)
    files["model_data.pro"] = getdp_data(args.model, name, frequencies, lc)
    write(args.folder, files)
    here = os.path.dirname(os.path.realpath(__file__))
    shutil.copyfile(os.path.join(here, "eplane_models.pro"), os.path.join(args.folder, name + ".pro"))
    info = {"model": args.model, "name": name, "lc_mm": lc * 1e3, "frequencies_ghz": frequencies,
            "mitre_legs_b": args.mitre if args.model == "bend-mitred" else None,
            "tilt_degrees": args.tilt if args.model == "tilted-end" else None,
            "nodes": len(mesh.positions), "tetrahedra": len(mesh.tetrahedra),
            "faces": {str(g): len(t) for g, t in sorted(mesh.faces.items())}}
    with open(os.path.join(args.folder, "model.json"), "w") as f:
        json.dump(info, f, indent=1)
        f.write("\n")
    print("%s: %d nodes, %d tetrahedra -> %s" % (args.model, len(mesh.positions),
                                                 len(mesh.tetrahedra), args.folder))


if __name__ == "__main__":
    main()
