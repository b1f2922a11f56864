#!/usr/bin/python3
"""Nodal formulations of the time-harmonic field, tried on a folder written
by eplane_models.py with FEniCSx on the same gmsh mesh,
against the edge-element answer of run_getdp.py: a bench for candidates
before they are built into the program. GetDP's weak form and convention;
S conjugated into e^(-jwt) like run_getdp.py; the walls hold n x E = 0 by
a penalty (or, --strong, component by component on the square bend).

  --mode ned   second-order edge elements (N1curl), the check of the bench
  --mode reg   nodal P_k, (curl E, curl F) + (div E, div F)
  --mode wr    nodal, the divergence term weighted by min(1, (d/R)^(2 gamma))
               (d the distance to the re-entrant edges of the bends and the
               open end; --R 0 takes R = 1.1 / k, as the program does)
  --mode bg    nodal, mixed with a scalar multiplier p of degree --qdeg
               (p = 0 on the boundary):
                 + tau_K (div E, div F) + k^2 (F, grad p) + k^2 (E, grad q)
                 - k^2 delta_K (grad p, grad q),
               tau_K = c1 (h k)^(2 alpha), delta_K = cd (h k)^(2 (1 - alpha))
               (Bonito and Guermond's divergence in H^-alpha); gradient
               fields resonate at k / sqrt(delta) and above
  --ff full|tang|tangdiv   absorbing faces on all components, on the
               tangential ones, or tangential plus (j / k)(div E, div F)

Needs Debian's python3-dolfinx-complex and python3-gmsh, run as
  PETSC_DIR=/usr/lib/petscdir/petsc-complex /usr/bin/python3 nodal_candidates.py FOLDER --mode bg
and prints one line a frequency and the largest |S - S_GetDP|.
"""
import argparse, json, math, os, sys, time
import numpy as np
sys.path.append("/usr/lib/python3/dist-packages")
import gmsh
from mpi4py import MPI
import ufl, dolfinx, dolfinx.fem.petsc
from petsc4py import PETSc

ap = argparse.ArgumentParser()
ap.add_argument("folder")
ap.add_argument("--mode", default="bg")
ap.add_argument("--order", type=int, default=2)
ap.add_argument("--alpha", type=float, default=0.75)
ap.add_argument("--c1", type=float, default=1.0)
ap.add_argument("--cd", type=float, default=0.25)
ap.add_argument("--hdiv", type=float, default=1.0, help="h divided by this (e.g. the order)")
ap.add_argument("--freq", type=float, nargs="*")
ap.add_argument("--tilt", default="")
ap.add_argument("--qdeg", type=int, default=0)
ap.add_argument("--ff", default="tang")
ap.add_argument("--ffc", type=float, default=1.0)
ap.add_argument("--strong", type=int, default=0, help="1: component walls; 2: and the re-entrant edge free but Ex")
ap.add_argument("--s", type=float, default=1.0)
ap.add_argument("--R", type=float, default=0.005)
ap.add_argument("--gamma", type=float, default=0.9)
args = ap.parse_args()

model = json.load(open(os.path.join(args.folder, "model.json")))
name = model["name"]
gmsh.initialize(readConfigFiles=False)
gmsh.option.setNumber("General.Terminal", 0)
gmsh.open(os.path.join(args.folder, name + ".msh"))
tags, coords, _ = gmsh.model.mesh.getNodes()
coords = coords.reshape(-1, 3)
order_idx = np.argsort(tags)
pos = {t: i for i, t in enumerate(tags)}
types, _, enodes = gmsh.model.mesh.getElements(3)
tets = np.array([pos[t] for t in enodes[0]], dtype=np.int64).reshape(-1, 4)
# faces by physical group
groups = {}
for dim, ptag in gmsh.model.getPhysicalGroups(2):
    tris = []
    for ent in gmsh.model.getEntitiesForPhysicalGroup(dim, ptag):
        ty, _, nn = gmsh.model.mesh.getElements(2, ent)
        tris.append(np.array([pos[t] for t in nn[0]], dtype=np.int64).reshape(-1, 3))
    groups[ptag] = np.vstack(tris)
gmsh.finalize()

domain = ufl.Mesh(ufl.VectorElement("Lagrange", ufl.tetrahedron, 1))
mesh = dolfinx.mesh.create_mesh(MPI.COMM_WORLD, tets, coords, domain)
tdim = 3
mesh.topology.create_connectivity(2, 0)
mesh.topology.create_connectivity(2, 3)
# map input node index -> mesh vertex: geometry input indices
inp = mesh.geometry.input_global_indices
geo2vert = {}
c2v = mesh.topology.connectivity(3, 0)
gdofmap = mesh.geometry.dofmap
for c in range(mesh.topology.index_map(3).size_local):
    vs = c2v.links(c)
    gs = gdofmap.links(c)
    for v, g in zip(vs, gs):
        geo2vert[inp[g]] = v
f2v = mesh.topology.connectivity(2, 0)
nf = mesh.topology.index_map(2).size_local
fkey = {}
for f in range(nf):
    fkey[tuple(sorted(f2v.links(f)))] = f
fidx, fval = [], []
for ptag, tris in groups.items():
    for t in tris:
        key = tuple(sorted(geo2vert[i] for i in t))
        fidx.append(fkey[key]); fval.append(ptag)
fidx = np.array(fidx, dtype=np.int32); fval = np.array(fval, dtype=np.int32)
srt = np.argsort(fidx)
ft = dolfinx.mesh.meshtags(mesh, 2, fidx[srt], fval[srt])
ds = ufl.Measure("ds", domain=mesh, subdomain_data=ft)
n = ufl.FacetNormal(mesh)
h = ufl.CellDiameter(mesh) / args.hdiv

md = open(os.path.join(args.folder, "model_data.pro")).read()
def mdval(key):
    import re
    m = re.search(r"\b%s\s*=\s*([-0-9.eE+]+)" % key, md)
    return float(m.group(1)) if m else None

port_kind = mdval("PortKind")
nports = int(mdval("NumPorts"))
has_abc = mdval("HasABC") == 1
X = ufl.SpatialCoordinate(mesh)
def e_port(p):
    if port_kind == 1:
        Eb = ufl.as_vector([mdval("Eb%dx" % p), mdval("Eb%dy" % p), mdval("Eb%dz" % p)])
        u = sum((X[i] - mdval("O%d%s" % (p, c))) * mdval("Ea%d%s" % (p, c)) for i, c in enumerate("xyz"))
        return Eb * ufl.sin(math.pi / mdval("Width%d" % p) * u)
    C = [mdval("C%d%s" % (p, c)) for c in "xyz"]
    d = ufl.as_vector([X[i] - C[i] for i in range(3)])
    return d / ufl.dot(d, d)

deg = args.order
VE = ufl.VectorElement("Lagrange", ufl.tetrahedron, deg)
QE = ufl.FiniteElement("Lagrange", ufl.tetrahedron, args.qdeg or deg)
if args.mode == "bg":
    W = dolfinx.fem.FunctionSpace(mesh, ufl.MixedElement([VE, QE]))
    (E, p) = ufl.TrialFunctions(W)
    (F, q) = ufl.TestFunctions(W)
elif args.mode == "ned":
    W = dolfinx.fem.FunctionSpace(mesh, ufl.FiniteElement("N1curl", ufl.tetrahedron, deg))
    E = ufl.TrialFunction(W); F = ufl.TestFunction(W)
else:
    W = dolfinx.fem.FunctionSpace(mesh, VE)
    E = ufl.TrialFunction(W); F = ufl.TestFunction(W)

def tang(v):
    return v - ufl.dot(v, n) * n

bcs = []
if args.mode == "bg":
    Q, _ = W.sub(1).collapse()
    bfacets = dolfinx.mesh.exterior_facet_indices(mesh.topology)
    sym = ft.indices[ft.values == 40]
    dofs = dolfinx.fem.locate_dofs_topological((W.sub(1), Q), 2, bfacets)
    zero = dolfinx.fem.Function(Q)
    bcs.append(dolfinx.fem.dirichletbc(zero, dofs, W.sub(1)))

def segment_d2(x, a, b):
    a = np.array(a)[:, None]; b = np.array(b)[:, None]
    e = b - a; v = x - a
    t = np.clip((e * v).sum(0) / (e * e).sum(), 0.0, 1.0)
    d = v - t * e
    return (d * d).sum(0)
def model_segments():
    A, B = 0.02286, 0.01016
    if model["model"].startswith("bend"):
        return [((0.0, B, 0.0), (A, B, 0.0))]
    if model["model"] == "open-end":
        c = [(-A / 2, -B / 2, 0.0), (A / 2, -B / 2, 0.0), (A / 2, B / 2, 0.0), (-A / 2, B / 2, 0.0)]
        return [(c[i], c[(i + 1) % 4]) for i in range(4)]
    raise SystemExit("no edges")
c0 = 299792458.0
if args.strong:
    Bh, Ah, Lh = 0.01016, 0.02286, 0.025
    tol = 1e-7
    def on(v, t): return np.abs(v - t) < tol
    def edge(x): return on(x[1], Bh) & on(x[2], 0.0)
    def plane_rules(x):
        # per component: points to fix
        fx = on(x[1], 0) | (on(x[1], Bh) & (x[2] <= tol)) | (on(x[2], 0) & (x[1] >= Bh - tol)) | on(x[2], Bh)
        xw = on(x[0], 0) | on(x[0], Ah)
        fy = xw | (on(x[2], 0) & (x[1] >= Bh - tol)) | on(x[2], Bh)
        fz = xw | on(x[1], 0) | (on(x[1], Bh) & (x[2] <= tol))
        if args.strong == 2:
            fy = fy & ~edge(x); fz = fz & ~edge(x)
        return [fx, fy, fz]
    Vsub = W.sub(0) if args.mode == "bg" else W
    for c in range(3):
        Vc = Vsub.sub(c)
        Vcc, _ = Vc.collapse()
        dofs = dolfinx.fem.locate_dofs_geometrical((Vc, Vcc), lambda x, c=c: plane_rules(x)[c])
        z = dolfinx.fem.Function(Vcc)
        bcs.append(dolfinx.fem.dirichletbc(z, dofs, Vc))
freqs = args.freq or model["frequencies_ghz"]
out = []
for ghz in freqs:
    k0 = 2 * math.pi * ghz * 1e9 / c0
    beta = math.sqrt(k0**2 - (math.pi / mdval("Width0"))**2) if port_kind == 1 else k0
    gam = 1e9
    a = ufl.inner(ufl.curl(E), ufl.curl(F)) * ufl.dx - k0**2 * ufl.inner(E, F) * ufl.dx
    if not args.strong:
        a += gam * ufl.inner(ufl.cross(n, E), ufl.cross(n, F)) * ds(20)
    a += 1j * beta * ufl.inner(tang(E), tang(F)) * (ds(10) + ds(11))
    if has_abc:
        if args.ff == "full":
            a += 1j * k0 * ufl.inner(E, F) * ds(30)
        else:
            a += 1j * k0 * ufl.inner(tang(E), tang(F)) * ds(30)
        if args.ff == "tangdiv":
            a += args.ffc * 1j / k0 * ufl.inner(ufl.div(E), ufl.div(F)) * ds(30)
    if args.mode == "reg":
        a += ufl.inner(ufl.div(E), ufl.div(F)) * ufl.dx
    elif args.mode == "wr":
        # distance to the re-entrant edges (2D: the line in x)
        segs = model_segments()
        R = args.R if args.R > 0 else 1.1 / k0
        Wd = dolfinx.fem.FunctionSpace(mesh, ("DG", 3))
        w = dolfinx.fem.Function(Wd)
        def wfun(x):
            d2 = np.min([segment_d2(x, a, b) for a, b in segs], axis=0)
            return np.minimum(1.0, (d2 / R**2)**args.gamma)
        w.interpolate(wfun)
        a += args.s * w * ufl.inner(ufl.div(E), ufl.div(F)) * ufl.dx
    elif args.mode == "bg":
        hk = h * k0
        tau = args.c1 * hk**(2 * args.alpha)
        delta = args.cd * hk**(2 * (1 - args.alpha))
        if args.c1 > 0: a += tau * ufl.inner(ufl.div(E), ufl.div(F)) * ufl.dx
        a += k0**2 * (ufl.inner(ufl.grad(p), F) + ufl.inner(E, ufl.grad(q))) * ufl.dx
        a -= k0**2 * delta * ufl.inner(ufl.grad(p), ufl.grad(q)) * ufl.dx
    e0 = e_port(0)
    L = 2j * beta * ufl.inner(e0, F) * ds(10)
    t = time.time()
    prob = dolfinx.fem.petsc.LinearProblem(a, L, bcs=bcs, petsc_options={
        "ksp_type": "preonly", "pc_type": "lu", "pc_factor_mat_solver_type": "mumps"})
    sol = prob.solve()
    el = time.time() - t
    Eh = sol.sub(0) if args.mode == "bg" else sol
    def integ(expr):
        return dolfinx.fem.assemble_scalar(dolfinx.fem.form(expr))
    S = []
    for pp in range(nports):
        e = e_port(pp)
        num = integ(ufl.dot(Eh, e) * ds(10 + pp))
        den = integ(ufl.dot(e, e) * ds(10 + pp))
        s = num / den - (1 if pp == 0 else 0)
        S.append(np.conj(s))
    ndofs = W.dofmap.index_map.size_global * W.dofmap.index_map_bs
    line = "%g %.6f %.3f" % (ghz, abs(S[0]), math.degrees(np.angle(S[0])))
    if nports > 1:
        line += " %.6f %.3f" % (abs(S[1]), math.degrees(np.angle(S[1])))
    line += " %d %.1f" % (ndofs, el)
    print(line, flush=True)
    out.append(line)

# compare with getdp
ref = {}
rp = os.path.join(args.folder, "getdp_results.txt")
if os.path.exists(rp):
    for l in open(rp):
        if l.startswith("#"): continue
        v = l.split(); ref[float(v[0])] = [float(x) if x != "-" else 0.0 for x in v[1:5]]
    worst = 0
    for l in out:
        v = [float(x) for x in l.split()]
        r = ref.get(v[0])
        if r is None: continue
        def cpx(m, d): return m * np.exp(1j * math.radians(d))
        d11 = abs(cpx(v[1], v[2]) - cpx(r[0], r[1]))
        d21 = abs(cpx(v[3], v[4]) - cpx(r[2], r[3])) if nports > 1 else 0
        worst = max(worst, d11, d21)
        print("  f %g: |dS11| %.4f |dS21| %.4f" % (v[0], d11, d21))
    print("WORST %.4f" % worst)
