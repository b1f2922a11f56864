#!/usr/bin/env python3
"""make_coax.py --jitter writes meshes in which no cell folds and no vertex
leaves the surface it lies on.

For each grid the generator writes the mesh without jitter and with the
seeds 0 to 19; every tetrahedron of the unmoved mesh, taken with its vertex
order, must keep a positive volume on the moved vertices. A folded cell
shows as a tetrahedron whose volume changes sign (the generator then writes
it the other way round, and the mesh is tangled). A vertex of a symmetry,
cut or periodic plane (x = 0 or y = 0), of a conductor wall or of a port
must stay on it, and the two periodic planes of a sector must stay copies
of each other: a plane vertex moved off its plane made a quarter line
reflect |S11| 0.5 instead of 0.06. Turned layers would turn a part's
planes: the generator refuses them there."""

import contextlib
import io
import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
sys.path.insert(0, EXAMPLES)
import make_coax  # noqa: E402

NODE = re.compile(r"No\[(\d+)\] = P\(([^,]+), ([^,]+), ([^)]+)\);")
ELEMENT = re.compile(r"VE\((\d+), (\d+), (\d+), (\d+), \d+\);")

# The default cells (where 12 of the 20 seeds folded a cell with --twist),
# the coarsest circles, mirrored quarters and a single layer.
# The parts with planes, and the contact model with turned layers (whose
# unmoved mesh the generator wrote tangled), with fewer seeds.
GRIDS = (
    ("--twist", 20),
    ("--cells 2 16 4", 20),
    ("--twist --cells 2 6 4", 20),
    ("--twist --symmetric --cells 2 8 4", 20),
    ("--twist --cells 1 6 1", 20),
    ("--twist --cells 4 12 3 --length 0.002", 20),
    ("--model half", 5),
    ("--model quarter --cells 2 8 3", 5),
    ("--model quarter --symmetric --cells 3 8 2", 5),
    ("--model sector", 5),
    ("--model contact", 5),
    ("--model contact --twist", 5),
)
# The planes x = 0 and y = 0 that bound each model or cut it.
PLANES = {"whole": (), "half": ("y = 0",), "contact": ("y = 0",),
          "quarter": ("x = 0", "y = 0"), "sector": ("x = 0", "y = 0")}
# Models whose planes --twist would turn.
PLANE_MODELS = ("half", "quarter", "sector")


def generate(arguments, folder):
    """Runs the generator's command line in this process; the nodes and the
    tetrahedra it wrote."""
    sys.argv = ["make_coax.py"] + arguments.split() + [folder]
    with contextlib.redirect_stdout(io.StringIO()):
        make_coax.main()
    with open(os.path.join(folder, "coax.dat")) as f:
        nodes = {int(m.group(1)): tuple(float(m.group(k)) for k in (2, 3, 4))
                 for m in NODE.finditer(f.read())}
    with open(os.path.join(folder, "coax-1.dat")) as f:
        tetrahedra = [tuple(int(m.group(k)) for k in (1, 2, 3, 4)) for m in ELEMENT.finditer(f.read())]
    return nodes, tetrahedra


def surfaces(nodes, length, planes):
    """Per node, the surfaces it lies on: those of the planes x = 0 and
    y = 0 that the model has, the conductor walls and the ports (to the
    rounding of the written numbers)."""
    rounding = 1e-12
    result = {}
    for n, (x, y, z) in nodes.items():
        r = (x * x + y * y) ** 0.5
        on = set()
        if "x = 0" in planes and x == 0.0:
            on.add("x = 0")
        if "y = 0" in planes and y == 0.0:
            on.add("y = 0")
        for name, radius in (("inner wall", make_coax.INNER), ("outer wall", make_coax.OUTER)):
            if abs(r - radius) <= rounding:
                on.add(name)
        for name, level in (("port 0", 0.0), ("port 1", length)):
            if abs(z - level) <= rounding:
                on.add(name)
        result[n] = on
    return result


def periodic_sides(nodes):
    """The (radius, z) of the vertices of a sector's planes y = 0 and x = 0,
    each rounded to 12 digits."""
    sides = (set(), set())
    for x, y, z in nodes.values():
        for side, (u, v) in enumerate(((x, y), (y, x))):
            if v == 0.0 and u > 0.0:
                sides[side].add(("%.12g" % u, "%.12g" % z))
    return sides


def volume6(nodes, t):
    p = [nodes[n] for n in t]
    a, b, c = (make_coax.sub(q, p[0]) for q in p[1:])
    return make_coax.dot(a, make_coax.cross(b, c))


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        for arguments, seeds in GRIDS:
            plain_nodes, tetrahedra = generate(arguments, os.path.join(root, "plain"))
            if not all(volume6(plain_nodes, t) > 0 for t in tetrahedra):
                failures.append("%s writes folded tetrahedra without jitter" % arguments)
                continue
            length = max(p[2] for p in plain_nodes.values())
            # The planes of a part, and the cut of a contact model unless its
            # layers are turned.
            model = arguments.split("--model ")[1].split()[0] if "--model" in arguments else "whole"
            planes = () if "--twist" in arguments else PLANES[model]
            plain_on = surfaces(plain_nodes, length, planes)
            sector = "sector" in arguments
            for seed in range(seeds):
                nodes, _ = generate(arguments + " --jitter %d" % seed, os.path.join(root, "moved"))
                on = surfaces(nodes, length, planes)
                left = [(n, sorted(plain_on[n] - on[n])) for n in sorted(nodes) if plain_on[n] - on[n]]
                if left:
                    n, names = left[0]
                    failures.append("%s --jitter %d moves %d vertices off their surfaces, the first "
                                    "node %d off the %s" % (arguments, seed, len(left), n,
                                                            " and the ".join(names)))
                if sector:
                    slaves, masters = periodic_sides(nodes)
                    if slaves != masters:
                        failures.append("%s --jitter %d: the sector's planes are no copies of each "
                                        "other (%d vertices unlike)" % (arguments, seed,
                                                                       len(slaves ^ masters)))
                moved = [n for n in nodes if nodes[n] != plain_nodes[n]]
                folded = [t for t in tetrahedra if not volume6(nodes, t) > 0]
                if not moved:
                    failures.append("%s --jitter %d moves no vertex" % (arguments, seed))
                if folded:
                    failures.append("%s --jitter %d folds %d of %d tetrahedra, the first of "
                                    "nodes %s" % (arguments, seed, len(folded), len(tetrahedra),
                                                  folded[0]))
        for model in PLANE_MODELS:
            try:
                with contextlib.redirect_stderr(io.StringIO()) as err:
                    generate("--model %s --twist" % model, os.path.join(root, "twisted"))
                failures.append("--model %s --twist is written" % model)
            except SystemExit as stop:
                if stop.code != 2 or "--twist turns every layer" not in err.getvalue():
                    failures.append("--model %s --twist stops with %r: %s"
                                    % (model, stop.code, err.getvalue().strip()))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
