#!/usr/bin/python3
"""A WR-90 guide (port 0 at z = 0) closed by one absorbing face tilted by
TILT degrees about the x axis, so that the TE10 field meets it obliquely
and has a normal component there, meshed by gmsh at LC mm, with the GetDP
problem of eplane_models.pro beside it:

  /usr/bin/python3 tilted_guide.py FOLDER LC TILT
  /usr/bin/python3 run_getdp.py FOLDER
"""
import sys, json, math, os, shutil
sys.path.append("/usr/lib/python3/dist-packages")
import gmsh
folder, lc, tilt = sys.argv[1], float(sys.argv[2]) * 1e-3, float(sys.argv[3])
A, B, L = 0.02286, 0.01016, 0.030
os.makedirs(folder, exist_ok=True)
gmsh.initialize(readConfigFiles=False); gmsh.option.setNumber("General.Terminal", 0)
gmsh.option.setNumber("General.NumThreads", 1)
occ = gmsh.model.occ
t = math.tan(math.radians(tilt))
yz = [(0, 0), (B, 0), (B, L + B * t), (0, L)]
pts = [occ.addPoint(0, y, z) for y, z in yz]
lines = [occ.addLine(pts[k], pts[(k + 1) % 4]) for k in range(4)]
face = occ.addPlaneSurface([occ.addCurveLoop(lines)])
occ.extrude([(2, face)], A, 0, 0); occ.synchronize()
groups = {}
for _, tag in gmsh.model.getEntities(2):
    x0, y0, z0, x1, y1, z1 = gmsh.model.getBoundingBox(2, tag)
    if abs(z1 - z0) < 1e-6 and abs(z0) < 1e-6: g = 10
    elif z1 > L - 1e-6 and abs(y1 - y0) > 1e-6 and abs(x1 - x0) > 1e-6 and z0 > 0.5 * L: g = 30
    else: g = 20
    groups.setdefault(g, []).append(tag)
gmsh.model.addPhysicalGroup(3, [t for _, t in gmsh.model.getEntities(3)], 1)
for g, tags in groups.items(): gmsh.model.addPhysicalGroup(2, tags, g)
gmsh.option.setNumber("Mesh.MeshSizeMax", lc); gmsh.option.setNumber("Mesh.MeshSizeMin", lc)
for o in ("MeshSizeFromCurvature", "MeshSizeExtendFromBoundary", "MeshSizeFromPoints"): gmsh.option.setNumber("Mesh." + o, 0)
gmsh.model.mesh.generate(3); gmsh.option.setNumber("Mesh.MshFileVersion", 2.2)
gmsh.write(os.path.join(folder, "tilt.msh")); gmsh.finalize()
json.dump({"model": "tilt", "name": "tilt", "frequencies_ghz": [9.0, 10.0, 11.0], "lc_mm": lc * 1e3}, open(os.path.join(folder, "model.json"), "w"))
open(os.path.join(folder, "model_data.pro"), "w").write("""DefineConstant[ freq = 1e10 ];
PortKind = 1;
NumPorts = 1;
O0x = 0.0; O0y = 0.0; O0z = 0.0;
Eb0x = 0.0; Eb0y = 1.0; Eb0z = 0.0;
Ea0x = 1.0; Ea0y = 0.0; Ea0z = 0.0;
Width0 = 0.02286;
HasABC = 1;
""")
shutil.copy("/work/main/tests/app/reference/eplane_models.pro", os.path.join(folder, "tilt.pro"))
