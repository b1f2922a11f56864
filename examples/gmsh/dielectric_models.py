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
          to every face of the interface; --size WX HY LZ another box,
          centred at x = a/2, z = 0 on the wall).
  layer   a layer of eps_r EPS on the broad wall y = 0 across the whole
          width, 2 mm thick, z from -5 to 5 mm.
  puck    a cylinder of eps_r EPS standing on the broad wall y = 0, its
          axis along y at x = a/2, z = 0, radius 3 mm, 4 mm high
          (--radius, --height).
  sphere  a free-standing sphere of eps_r EPS, radius 3 mm (--radius), at
          the centre of the guide (a/2, b/2, 0).
  rod     a round rod of eps_r EPS across the guide along x, from narrow
          wall to narrow wall, its axis at y = b/2, z = 0, radius 1.5 mm
          (--radius): the field crosses its surface.
  stack   a box of eps_r EPS (6 by default) on the broad wall y = 0 under
          a box of eps_r EPS2 (2.5 by default), both 6 mm along x and z,
          centred at x = a/2, z = 0, and 2.5 mm high.
  cube    a free-standing cube of eps_r EPS, 5 mm edge (--size WX HY LZ a
          box), centred at the guide's centre (a/2, b/2, 0).
  dr-on-layer
          a puck of eps_r EPS (10 by default), radius 3 mm, 3 mm high
          (--radius, --height), standing at x = a/2, z = 0 on a substrate
          of eps_r EPS2 (2.2 by default) 0.8 mm thick on the broad wall
          y = 0 across the whole width, z from -10 to 10 mm.
  quarters
          the block cut into four boxes that meet at the vertical edge
          x = a/2, z = 0 through its centre, each a region of its own, all
          of eps_r EPS; --eps-quarter gives the one at x < a/2, z < 0
          another eps_r.

EPS is 4 unless --eps gives another (6 for the stack, 10 for the puck of
dr-on-layer); --loss-tangent T (eps'' = T eps' in every piece) or
--eps-imag E (the first piece only) makes it lossy: eps_r = eps' + j eps''
in QUENVAR's e^(-jwt) convention, loss a positive imaginary part.
--lc-inside MM meshes the pieces (their volumes, faces, edges and corners)
finer than --lc. --half keeps the half x <= a/2 of the model (every model
is symmetric about x = a/2): the plane x = a/2 is a magnetic wall (PMC
statements in the data set, the natural condition in GetDP), the ports
keep the TE10 profile of the whole width a on their half section, and S
is the whole model's. --mirrored writes the whole model on the half
model's mesh and its mirror image in x = a/2 (NAME.msh then written by
this script, node k as tag k), the mesh on which the half model's answer
must be the whole one's.

    /usr/bin/python3 dielectric_models.py MODEL FOLDER --lc MM [options]

writes into FOLDER (created when missing) the files eplane_models.py
writes (NAME.dat and its side files, NAME.msh, NAME.pro with
model_data.pro, model.json), NAME the model's name. The .msh file has the
physical groups 1 air, 2 the piece, 10 port 0, 11 port 1, 20 conducting
walls, 40 the symmetry plane of a half model; the QUENVAR data set gives
the air property 1 and the piece property 4. Models of several pieces
number them from 2 as volume groups of the .msh, piece group g being
QUENVAR property g + 2 (2 and 3 are the ports): the stack's lower box 2
(property 4) and upper box 3 (property 5); dr-on-layer's puck 2 (4) and
substrate 3 (5); the quarters 2 (x < a/2, z < 0; property 4), 3 (x > a/2,
z < 0; 5), 4 (x < a/2, z > 0; 6) and 5 (x > a/2, z > 0; 7). Without --doubled the data set shares the interface nodes as
gmsh does (node k is the k-th smallest node tag of NAME.msh). With
--doubled the piece has its own copies of the interface nodes, numbered
after the mesh's nodes in the order of the originals, its tetrahedra and
wall faces use them, NAME-3.dat ties each interface triangle of the air to
its copy (CE statements) and the MakeContact pass reads it. --order sets
QUENVAR's element order (1 to 4); GetDP always solves with second-order
edge elements (--doubled takes models of one piece only). S parameters
are defined as in eplane_models.py.
"""

import argparse
import json
import os
import shutil
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import eplane_models as em  # noqa: E402
from eplane_models import A, ARM, B, ORDER_WORDS, PEC, PMC, PORT0, PORT1  # noqa: E402
from make_waveguide import cross, dot, node_lines, number, sub  # noqa: E402

AIR = 1      # physical group of the air and QUENVAR's vacuum property
PIECE = 2    # physical group of the (first) dielectric piece
DIELECTRIC = 4  # QUENVAR property of the piece (2 and 3 are the ports)

MM = 1e-3
BLOCK_W = 6 * MM      # width of the block along x
BLOCK_L = 6 * MM      # length of the block along z
LAYER_T = 2 * MM      # thickness of the layer
LAYER_L = 10 * MM     # length of the layer along z
PUCK_R = 3 * MM       # radius of the puck
PUCK_H = 4 * MM       # height of the puck
SPHERE_R = 3 * MM     # radius of the sphere
ROD_R = 1.5 * MM      # radius of the rod across the guide
STACK_W = 6 * MM      # width and length of the stacked boxes
STACK_H = 2.5 * MM    # height of each stacked box
CUBE = 5 * MM         # edge of the cube
DR_R = 3 * MM         # radius of the puck on the substrate
DR_H = 3 * MM         # height of the puck on the substrate
SUBSTRATE_T = 0.8 * MM  # thickness of the substrate under the puck
SUBSTRATE_L = 20 * MM   # length of the substrate along z

MODELS = ("block", "layer", "puck", "sphere", "rod", "stack", "cube", "dr-on-layer", "quarters")
NAMES = {"dr-on-layer": "resonator"}  # data set names other than the model's
DEFAULT_EPS = {"stack": 6.0, "dr-on-layer": 10.0}    # eps_r of the first piece, else 4
DEFAULT_EPS2 = {"stack": 2.5, "dr-on-layer": 2.2}    # eps_r of the second piece
DEFAULT_FREQUENCIES = [8.5, 10.0, 11.5]


class Shape:
    """The sizes of a model's pieces (m): the box of the block, the cube and
    the quarters (x, y, z), the radius and height of the cylinders, the
    radius of the sphere and the rod."""
    def __init__(self, model, size=None, radius=None, height=None, full_height=False):
        if size is not None:
            self.box = tuple(v * MM for v in size)
        elif model == "cube":
            self.box = (CUBE, CUBE, CUBE)
        else:
            self.box = (BLOCK_W, B if full_height else B / 2, BLOCK_L)
        defaults = {"puck": (PUCK_R, PUCK_H), "sphere": (SPHERE_R, None), "rod": (ROD_R, None),
                    "dr-on-layer": (DR_R, DR_H)}.get(model, (None, None))
        self.radius = defaults[0] if radius is None else radius * MM
        self.height = defaults[1] if height is None else height * MM


def piece_shapes(occ, model, shape):
    """The OpenCASCADE volumes of the model's pieces: [(piece group, tag)]."""
    w, h, l = shape.box
    if model == "block":
        return [(PIECE, occ.addBox(A / 2 - w / 2, 0.0, -l / 2, w, h, l))]
    if model == "layer":
        return [(PIECE, occ.addBox(0.0, 0.0, -LAYER_L / 2, A, LAYER_T, LAYER_L))]
    if model == "puck":
        return [(PIECE, occ.addCylinder(A / 2, 0.0, 0.0, 0.0, shape.height, 0.0, shape.radius))]
    if model == "sphere":
        return [(PIECE, occ.addSphere(A / 2, B / 2, 0.0, shape.radius))]
    if model == "rod":
        return [(PIECE, occ.addCylinder(0.0, B / 2, 0.0, A, 0.0, 0.0, shape.radius))]
    if model == "stack":
        return [(PIECE, occ.addBox(A / 2 - STACK_W / 2, 0.0, -STACK_W / 2, STACK_W, STACK_H, STACK_W)),
                (PIECE + 1, occ.addBox(A / 2 - STACK_W / 2, STACK_H, -STACK_W / 2, STACK_W, STACK_H, STACK_W))]
    if model == "cube":
        return [(PIECE, occ.addBox(A / 2 - w / 2, B / 2 - h / 2, -l / 2, w, h, l))]
    if model == "dr-on-layer":
        return [(PIECE, occ.addCylinder(A / 2, SUBSTRATE_T, 0.0, 0.0, shape.height, 0.0, shape.radius)),
                (PIECE + 1, occ.addBox(0.0, 0.0, -SUBSTRATE_L / 2, A, SUBSTRATE_T, SUBSTRATE_L))]
    # The quarters, x < a/2 before x > a/2, z < 0 before z > 0.
    return [(PIECE + k, occ.addBox(A / 2 if k % 2 else A / 2 - w / 2, 0.0, 0.0 if k // 2 else -l / 2,
                                   w / 2, h, l / 2)) for k in range(4)]


def build_piece(gmsh, model, shape, half):
    """The guide fragmented with the pieces: (air volumes, {piece group:
    volumes}). A half model keeps x <= a/2."""
    occ = gmsh.model.occ
    guide = occ.addBox(0.0, 0.0, -ARM, A / 2 if half else A, B, 2 * ARM)
    shapes = piece_shapes(occ, model, shape)
    if half:
        kept = []
        for group, tag in shapes:
            cut = occ.addBox(-A, -B, -2 * ARM, 1.5 * A, 3 * B, 4 * ARM)
            parts, _ = occ.intersect([(3, tag)], [(3, cut)])
            kept += [(group, t) for d, t in parts if d == 3]
        shapes = kept
    _, pieces = occ.fragment([(3, guide)], [(3, tag) for _, tag in shapes])
    occ.synchronize()
    inside = {}
    for (group, _), parts in zip(shapes, pieces[1:]):
        inside.setdefault(group, set()).update(tag for dim, tag in parts if dim == 3)
    inside = {group: sorted(tags) for group, tags in inside.items()}
    taken = {tag for tags in inside.values() for tag in tags}
    air = sorted(tag for _, tag in gmsh.model.getEntities(3) if tag not in taken)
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


def classify(box, half):
    """The physical group of a surface of one volume: a port, the
    conducting walls or, in a half model, the symmetry plane x = a/2."""
    x0, _, _, x1, _, _ = box
    if half and abs(x1 - x0) < em.TOL and abs(x0 - A / 2) < em.TOL:
        return PMC
    return em.through_classify(box)


def mesh_model(model, lc, lc_piece, shape, half, msh_path):
    gmsh = em.start_gmsh("dielectric_models", model)
    try:
        air, pieces = build_piece(gmsh, model, shape, half)
        inside = [v for group in sorted(pieces) for v in pieces[group]]
        region_of = {v: AIR for v in air}
        region_of.update({v: group for group, volumes in pieces.items() for v in volumes})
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
            group = classify(gmsh.model.getBoundingBox(2, tag), half)
            groups.setdefault(group, []).append((tag, region_of[volumes[0]]))
        gmsh.model.addPhysicalGroup(3, air, AIR)
        gmsh.model.setPhysicalName(3, AIR, "Air")
        for group in sorted(pieces):
            gmsh.model.addPhysicalGroup(3, pieces[group], group)
            gmsh.model.setPhysicalName(3, group, "Piece" if group == PIECE else "Piece%d" % group)
        names = {PORT0: "Port0", PORT1: "Port1", PEC: "PEC", PMC: "PMC"}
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
            tetrahedra += [t + [region_of[tag]] for t in em.element_nodes(gmsh, 3, tag)]

        def triangles(tag):
            return em.element_nodes(gmsh, 2, tag)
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


def mirror(mesh):
    """Adds the mirror image of a half model's mesh in the plane x = a/2:
    the whole model on a mesh symmetric about that plane, whose nodes on the
    plane are shared by both halves (the images number after the nodes)."""
    on_plane = {k + 1 for k, p in enumerate(mesh.positions) if abs(p[0] - A / 2) < 1e-9}
    image = {}
    for k, p in enumerate(list(mesh.positions)):
        if k + 1 in on_plane:
            image[k + 1] = k + 1
        else:
            mesh.positions.append((A - p[0], p[1], p[2]))
            image[k + 1] = len(mesh.positions)
    # A reflection turns the orientation: two nodes swap in every image.
    mesh.tetrahedra += [[image[t[0]], image[t[2]], image[t[1]], image[t[3]], t[4]] for t in list(mesh.tetrahedra)]
    mesh.faces = {g: ts + [([image[t[0]], image[t[2]], image[t[1]]], r) for t, r in ts]
                  for g, ts in mesh.faces.items() if g != PMC}
    mesh.interface += [[image[t[0]], image[t[2]], image[t[1]]] for t in list(mesh.interface)]
    mesh.tags = list(range(1, len(mesh.positions) + 1))


def write_msh(path, mesh, groups):
    """Writes the mesh in gmsh's format 2.2, node k as tag k, with the
    physical groups {(dimension, tag): name}; each element's elementary tag
    is its physical group."""
    lines = ["$MeshFormat", "2.2 0 8", "$EndMeshFormat", "$PhysicalNames", str(len(groups))]
    lines += ['%d %d "%s"' % (d, g, n) for (d, g), n in sorted(groups.items())]
    lines += ["$EndPhysicalNames", "$Nodes", str(len(mesh.positions))]
    lines += ["%d %.17g %.17g %.17g" % ((k + 1,) + tuple(p)) for k, p in enumerate(mesh.positions)]
    elements = [(2, g, t) for g, ts in sorted(mesh.faces.items()) for t, _ in ts]
    elements += [(4, t[4], t[:4]) for t in mesh.tetrahedra]
    lines += ["$EndNodes", "$Elements", str(len(elements))]
    lines += ["%d %d 2 %d %d %s" % (k + 1, kind, g, g, " ".join("%d" % n for n in nodes))
              for k, (kind, g, nodes) in enumerate(elements)]
    lines.append("$EndElements")
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def describe(model, shape, full_height, materials, lc_piece, half, mirrored=False):
    eps = materials[0][1]
    material = "eps_r %s" % format_eps(eps)
    w, h, l = shape.box
    box = "%g x %g x %g mm (x, y, z)" % (w / MM, h / MM, l / MM)
    if model == "block":
        what = "a block of %s, %s, on the broad wall y = 0 at x = a/2, z = 0" % (material, box)
    elif model == "layer":
        what = ("a layer of %s, %g mm thick, on the broad wall y = 0, z from -%g to %g mm"
                % (material, LAYER_T / MM, LAYER_L / 2 / MM, LAYER_L / 2 / MM))
    elif model == "puck":
        what = ("a cylinder of %s, radius %g mm, %g mm high, on the broad wall y = 0 at x = a/2, z = 0"
                % (material, shape.radius / MM, shape.height / MM))
    elif model == "sphere":
        what = "a sphere of %s, radius %g mm, at the guide's centre" % (material, shape.radius / MM)
    elif model == "rod":
        what = ("a rod of %s, radius %g mm, across the guide along x, its axis at y = b/2, z = 0"
                % (material, shape.radius / MM))
    elif model == "stack":
        what = ("a box of %s under a box of eps_r %s, each %g x %g x %g mm (x, y, z), on the broad "
                "wall y = 0 at x = a/2, z = 0" % (material, format_eps(materials[1][1]), STACK_W / MM,
                                                  STACK_H / MM, STACK_W / MM))
    elif model == "cube":
        what = "a box of %s, %s, at the guide's centre" % (material, box)
    elif model == "dr-on-layer":
        what = ("a cylinder of %s, radius %g mm, %g mm high, at x = a/2, z = 0 on a substrate of "
                "eps_r %s, %g mm thick on the broad wall y = 0, z from -%g to %g mm"
                % (material, shape.radius / MM, shape.height / MM, format_eps(materials[1][1]),
                   SUBSTRATE_T / MM, SUBSTRATE_L / 2 / MM, SUBSTRATE_L / 2 / MM))
    else:
        what = ("a block %s on the broad wall y = 0 at x = a/2, z = 0, cut into four boxes that "
                "meet at its vertical centre line, of eps_r %s" % (box, ", ".join(
                    format_eps(e) for _, e, _ in materials)))
    if lc_piece is not None:
        what += ", meshed at %g mm" % (lc_piece / MM)
    if mirrored:
        what += "; the half x <= a/2 meshed and mirrored in the plane x = a/2"
    elif half:
        what += "; the half x <= a/2, the plane x = a/2 a magnetic wall"
    return "WR-90 from -%g to %g mm along z with %s" % (ARM / MM, ARM / MM, what)


def materials_of(model, eps, eps2, eps_quarter, loss_tangent, eps_imag):
    """The pieces' materials: [(piece group, complex eps_r, what it is)]."""
    if model == "stack":
        found = [(PIECE, eps, "lower box"), (PIECE + 1, eps2, "upper box")]
    elif model == "dr-on-layer":
        found = [(PIECE, eps, "puck"), (PIECE + 1, eps2, "substrate")]
    elif model == "quarters":
        where = ("x < a/2, z < 0", "x > a/2, z < 0", "x < a/2, z > 0", "x > a/2, z > 0")
        found = [(PIECE + k, eps_quarter if k == 0 and eps_quarter is not None else eps,
                  "quarter at %s" % where[k]) for k in range(4)]
    else:
        found = [(PIECE, eps, "dielectric piece")]
    result = []
    for k, (group, real, what) in enumerate(found):
        imag = (loss_tangent or 0.0) * real
        if k == 0 and eps_imag is not None:
            imag = eps_imag
        result.append((group, complex(real, imag), what))
    return result


def prop_of(group):
    """The QUENVAR property of a volume group: the air's, or group + 2."""
    return AIR if group == AIR else group + DIELECTRIC - PIECE


def format_eps(eps):
    if eps.imag == 0:
        return "%g" % eps.real
    return "%g + j%g" % (eps.real, eps.imag)


def quenvar_files(name, mesh, lc, frequencies, materials, order, doubled, title):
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
    for group, eps, what in materials:
        out("// The %s." % what)
        out("PROPERTIES[%d].REAL_ELECTRIC_PERMITTIVITY = %s;" % (prop_of(group), number(eps.real)))
        if eps.imag != 0:
            out("PROPERTIES[%d].IMAG_ELECTRIC_PERMITTIVITY = %s;" % (prop_of(group), number(eps.imag)))
        out("PROPERTIES[%d].REAL_MAGNETIC_PERMEABILITY = 1.0;" % prop_of(group))
    out("")
    em.te10_port_lines(out, em.through_ports(ARM))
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
    if PMC in mesh.faces:
        out("")
        out("// Magnetic wall on the symmetry plane x = a/2.")
        for t, _ in mesh.faces[PMC]:
            out("PMC = Symmetry([%d, %d, %d]);" % tuple(t))
    out("")
    out("// Fix the walls, number the equations and open the assembly.")
    out("ElementsGroup = Guide;")
    out("")
    em.sweep_lines(out, frequencies)

    props = [prop_of(group) for group, _, _ in materials]
    volume = ["// Volume elements of %s.dat: the tetrahedra of gmsh, vacuum (%d) and the piece%s (%s)."
              % (name, AIR, "s" if len(props) > 1 else "", ", ".join("%d" % p for p in props))]
    for t in mesh.tetrahedra:
        volume.append("VE(%d, %d, %d, %d, %d);" % (t[0], t[1], t[2], t[3], prop_of(t[4])))
    ports, projections = em.port_statements("// Port faces: port 0 (excited), port 1.",
                                            lambda group: [t for t, _ in mesh.faces.get(group, [])])
    files = {name + ".dat": main, name + "-1.dat": volume, name + "-2.dat": ports,
             name + "-5.dat": projections}
    if doubled:
        contact = ["// Contact across the interface: the air's triangle, then the piece's copy."]
        for t in mesh.interface:
            contact.append("CE = Contact([%d, %d, %d, %d, %d, %d]);"
                           % tuple(t + [doubled[n] for n in t]))
        files[name + "-3.dat"] = contact
    return files


def getdp_data(name, frequencies, lc, materials, title):
    eps = materials[0][1]
    lines = ["// Model data of %s.pro, written by dielectric_models.py." % name,
             "// %s;" % title,
             "// gmsh mesh size %g mm." % (lc * 1e3),
             "DefineConstant[ freq = %s ];  // Hz; getdp ... -setnumber freq F" % repr(frequencies[0] * 1e9),
             "EpsRe = %r;  // the piece's eps_r = EpsRe + j EpsIm in the e^(-jwt) convention" % eps.real,
             "EpsIm = %r;" % eps.imag]
    for group, eps, what in materials[1:]:
        lines.append("EpsRe%d = %r;  // the %s (region %d)" % (group, eps.real, what, group))
        lines.append("EpsIm%d = %r;" % (group, eps.imag))
    return lines + em.getdp_waveguide_ports(em.through_ports(ARM)) + ["HasABC = 0;"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("model", choices=MODELS)
    parser.add_argument("folder")
    parser.add_argument("--lc", required=True, help="mesh size in mm")
    parser.add_argument("--lc-inside", type=float, metavar="MM", help="mesh size of the piece in mm")
    parser.add_argument("--freq", type=float, nargs="+", metavar="GHZ",
                        help="frequencies in GHz (default 8.5 10 11.5)")
    parser.add_argument("--eps", type=float,
                        help="real part of the (first) piece's eps_r (default 4; stack 6, dr-on-layer 10)")
    parser.add_argument("--eps2", type=float,
                        help="real part of the second piece's eps_r: the stack's upper box (default 2.5), "
                        "dr-on-layer's substrate (default 2.2)")
    parser.add_argument("--eps-quarter", type=float, metavar="EPS",
                        help="quarters: real part of eps_r of the quarter at x < a/2, z < 0")
    loss = parser.add_mutually_exclusive_group()
    loss.add_argument("--loss-tangent", type=float, help="eps'' / eps' of every piece")
    loss.add_argument("--eps-imag", type=float, help="imaginary part eps'' of the (first) piece's eps_r")
    parser.add_argument("--full-height", action="store_true", help="block: from wall to wall")
    parser.add_argument("--size", type=float, nargs=3, metavar=("WX", "HY", "LZ"),
                        help="block, cube, quarters: the box's sizes along x, y, z in mm")
    parser.add_argument("--radius", type=float, metavar="MM", help="puck, sphere, rod, dr-on-layer: radius")
    parser.add_argument("--height", type=float, metavar="MM", help="puck, dr-on-layer: the cylinder's height")
    parser.add_argument("--half", action="store_true",
                        help="the half x <= a/2, with a magnetic wall on the plane x = a/2")
    parser.add_argument("--mirrored", action="store_true",
                        help="the whole model on the half model's mesh and its mirror image in x = a/2")
    parser.add_argument("--order", type=int, choices=(1, 2, 3, 4), default=2,
                        help="QUENVAR's element order (GetDP: second-order edge elements)")
    parser.add_argument("--doubled", action="store_true",
                        help="the piece's own interface nodes, tied to the air's by contact")
    args = parser.parse_args()
    takes = {"--full-height": (args.full_height, ("block",)),
             "--size": (args.size is not None, ("block", "cube", "quarters")),
             "--radius": (args.radius is not None, ("puck", "sphere", "rod", "dr-on-layer")),
             "--height": (args.height is not None, ("puck", "dr-on-layer")),
             "--eps2": (args.eps2 is not None, ("stack", "dr-on-layer")),
             "--eps-quarter": (args.eps_quarter is not None, ("quarters",))}
    for option, (given, models) in takes.items():
        if given and args.model not in models:
            if len(models) == 1:
                parser.error("%s is an option of the %s" % (option, models[0]))
            parser.error("%s is an option of %s" % (option, ", ".join(models)))
    if args.full_height and args.size is not None:
        parser.error("--full-height and --size exclude each other")
    lc = em.parse_lc(args.lc)
    lc_piece = None if args.lc_inside is None else args.lc_inside * MM
    frequencies = args.freq or DEFAULT_FREQUENCIES
    materials = materials_of(args.model, args.eps if args.eps is not None else DEFAULT_EPS.get(args.model, 4.0),
                             args.eps2 if args.eps2 is not None else DEFAULT_EPS2.get(args.model),
                             args.eps_quarter, args.loss_tangent, args.eps_imag)
    if args.doubled and len(materials) > 1:
        parser.error("--doubled takes a model of one piece")
    if args.mirrored and (args.half or args.doubled):
        parser.error("--mirrored excludes --half and --doubled")
    shape = Shape(args.model, args.size, args.radius, args.height, args.full_height)
    name = NAMES.get(args.model, args.model)
    os.makedirs(args.folder, exist_ok=True)
    msh = os.path.join(args.folder, name + ".msh")
    mesh = mesh_model(args.model, lc, lc_piece, shape, args.half or args.mirrored, msh)
    if args.mirrored:
        mirror(mesh)
        groups = {(3, AIR): "Air"}
        groups.update({(3, t[4]): "Piece" if t[4] == PIECE else "Piece%d" % t[4]
                       for t in mesh.tetrahedra if t[4] != AIR})
        groups.update({(2, g): {PORT0: "Port0", PORT1: "Port1", PEC: "PEC"}[g] for g in mesh.faces})
        write_msh(msh, mesh, groups)
    mesh_nodes = len(mesh.positions)
    doubled = double_interface(mesh) if args.doubled else None
    title = describe(args.model, shape, args.full_height, materials, lc_piece, args.half, args.mirrored)
    files = quenvar_files(name, mesh, lc, frequencies, materials, args.order, doubled, title)
    files["model_data.pro"] = getdp_data(name, frequencies, lc, materials, title)
    em.write(args.folder, files)
    here = os.path.dirname(os.path.realpath(__file__))
    shutil.copyfile(os.path.join(here, "eplane_models.pro"), os.path.join(args.folder, name + ".pro"))
    eps = materials[0][1]
    info = {"model": args.model, "name": name, "lc_mm": lc * 1e3,
            "lc_piece_mm": args.lc_inside, "frequencies_ghz": frequencies,
            "eps_r": [eps.real, eps.imag], "full_height": args.full_height, "order": args.order,
            "doubled": args.doubled, "nodes": len(mesh.positions), "mesh_nodes": mesh_nodes,
            "tetrahedra": len(mesh.tetrahedra),
            "piece_tetrahedra": sum(1 for t in mesh.tetrahedra if t[4] != AIR),
            "interface_triangles": len(mesh.interface),
            "faces": {str(g): len(t) for g, t in sorted(mesh.faces.items())}}
    # Keys beyond those of a single piece in the whole guide only where they say something.
    if len(materials) > 1:
        info["pieces"] = [{"group": g, "property": prop_of(g), "eps_r": [e.real, e.imag], "what": what,
                           "tetrahedra": sum(1 for t in mesh.tetrahedra if t[4] == g)}
                          for g, e, what in materials]
    if args.half:
        info["half"] = True
    if args.mirrored:
        info["mirrored"] = True
    for key, value in (("size_mm", args.size), ("radius_mm", args.radius), ("height_mm", args.height)):
        if value is not None:
            info[key] = value
    with open(os.path.join(args.folder, "model.json"), "w") as f:
        json.dump(info, f, indent=1)
        f.write("\n")
    print("%s: %d nodes, %d tetrahedra (%d in the piece%s), %d interface triangles -> %s"
          % (args.model, len(mesh.positions), len(mesh.tetrahedra), info["piece_tetrahedra"],
             "s" if len(materials) > 1 else "", len(mesh.interface), args.folder))


if __name__ == "__main__":
    main()
