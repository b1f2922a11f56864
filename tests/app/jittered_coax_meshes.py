#!/usr/bin/env python3
"""make_coax.py --jitter writes meshes in which no cell folds.

For each grid the generator writes the mesh without jitter and with the
seeds 0 to 19; every tetrahedron of the unmoved mesh, taken with its vertex
order, must keep a positive volume on the moved vertices. A folded cell
shows as a tetrahedron whose volume changes sign (the generator then writes
it the other way round, and the mesh is tangled)."""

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
GRIDS = (
    "--twist",
    "--cells 2 16 4",
    "--twist --cells 2 6 4",
    "--twist --symmetric --cells 2 8 4",
    "--twist --cells 1 6 1",
    "--twist --cells 4 12 3 --length 0.002",
)
SEEDS = range(20)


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


def volume6(nodes, t):
    p = [nodes[n] for n in t]
    a, b, c = (make_coax.sub(q, p[0]) for q in p[1:])
    return make_coax.dot(a, make_coax.cross(b, c))


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        for arguments in GRIDS:
            plain_nodes, tetrahedra = generate(arguments, os.path.join(root, "plain"))
            assert tetrahedra and all(volume6(plain_nodes, t) > 0 for t in tetrahedra)
            for seed in SEEDS:
                nodes, _ = generate(arguments + " --jitter %d" % seed, os.path.join(root, "moved"))
                moved = [n for n in nodes if nodes[n] != plain_nodes[n]]
                folded = [t for t in tetrahedra if not volume6(nodes, t) > 0]
                if not moved:
                    failures.append("%s --jitter %d moves no vertex" % (arguments, seed))
                if folded:
                    failures.append("%s --jitter %d folds %d of %d tetrahedra, the first of "
                                    "nodes %s" % (arguments, seed, len(folded), len(tetrahedra),
                                                  folded[0]))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
