#!/usr/bin/python3
"""Gathers getdp_results.txt, quenvar_results.txt and model.json of the
folders MODEL-lcLC below ROOT into one table per model (Markdown on
standard output).

    /usr/bin/python3 collect_references.py ROOT > ROOT/REFERENCES-tables.md
"""

import json
import os
import sys

MODELS = ("bend-mitred", "bend-square", "open-end", "coax-square-half", "straight")


def rows(path):
    table = {}
    if not os.path.exists(path):
        return table, None
    wall = None
    with open(path) as f:
        for line in f:
            if line.startswith("# wall time"):
                wall = float(line.split()[3])
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split()
            table[float(fields[0])] = fields[1:]
    return table, wall


def lc_key(folder, model):
    try:
        return float(folder[len(model) + 3:])
    except ValueError:
        return 1e9


def main():
    if len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    root = sys.argv[1]
    folders = sorted(os.listdir(root))
    for model in MODELS:
        mine = [d for d in folders if d.startswith(model + "-lc")
                and os.path.exists(os.path.join(root, d, "model.json"))]
        if not mine:
            continue
        print("### %s\n" % model)
        print("| lc mm | tets | nodes | GetDP unknowns | QUENVAR equations | f GHz "
              "| GetDP abs(S11) | arg S11 | GetDP abs(S21) | arg S21 "
              "| QUENVAR abs(S11) | arg S11 | QUENVAR abs(S21) | arg S21 | QMR iterations "
              "| QUENVAR solve s | GetDP s |")
        print("|" + "---|" * 17)
        for d in sorted(mine, key=lambda d: -lc_key(d, model)):
            with open(os.path.join(root, d, "model.json")) as f:
                info = json.load(f)
            g, _ = rows(os.path.join(root, d, "getdp_results.txt"))
            q, wall = rows(os.path.join(root, d, "quenvar_results.txt"))
            for ghz in sorted(set(g) | set(q)):
                gr = g.get(ghz, ["-"] * 6)
                qr = q.get(ghz, ["-"] * 7)
                print("| %.4g | %d | %d | %s | %s | %g | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |"
                      % (info["lc_mm"], info["tetrahedra"], info["nodes"], gr[4], qr[6], ghz,
                         gr[0], gr[1], gr[2], gr[3], qr[0], qr[1], qr[2], qr[3], qr[4], qr[5], gr[5]))
            if wall is not None:
                print("| %.4g | | | | | all | | | | | | | | | | wall %.1f s | |" % (info["lc_mm"], wall))
        print()


if __name__ == "__main__":
    main()
