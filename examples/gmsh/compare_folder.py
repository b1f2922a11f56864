#!/usr/bin/python3
"""Solves folders written by eplane_models.py or dielectric_models.py with
GetDP (run_getdp.py) and QUENVAR (run_quenvar.py) and prints, for each, a
table of both answers side by side (Markdown on standard output).

    /usr/bin/python3 compare_folder.py FOLDER [FOLDER ...] [--quenvar PATH]
                                       [--reuse-getdp] [--reuse-quenvar]

A row a frequency: S11 and S21 of GetDP (the reference) and of QUENVAR as
modulus and phase (degrees, e^(-jwt)), the largest complex |S - S_GetDP|
over S11 and S21, QUENVAR's QMR iterations, its solver time (whole seconds,
as it prints them) and the wall time of the frequency, and GetDP's time of
the frequency. --reuse-getdp takes getdp_results.txt as it is where it
exists (GetDP's answer on a mesh does not change); --reuse-quenvar likewise
quenvar_results.txt.
"""

import argparse
import cmath
import json
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.realpath(__file__))


def results(path):
    """{f_GHz: fields after the frequency} of a results file."""
    table = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split()
            table[float(fields[0])] = fields[1:]
    return table


def complex_s(fields):
    """S11 and S21 (None where missing) from |S11| arg S11 |S21| arg S21."""
    s = []
    for k in (0, 2):
        if fields[k] == "-":
            s.append(None)
        else:
            s.append(cmath.rect(float(fields[k]), math.radians(float(fields[k + 1]))))
    return s


def getdp_s(folder):
    """{f_GHz: ([S11, S21], seconds, unknowns)}, at full precision from
    getdp_results.json where run_getdp.py wrote it."""
    path = os.path.join(folder, "getdp_results.json")
    if os.path.exists(path):
        with open(path) as f:
            data = json.load(f)
        return {r["f_ghz"]: ([complex(*v) for v in r["S"]] + [None] * (2 - len(r["S"])),
                             r["seconds"], r["unknowns"]) for r in data["results"]}
    return {ghz: (complex_s(fields), float(fields[5]), fields[4])
            for ghz, fields in results(os.path.join(folder, "getdp_results.txt")).items()}


def polar(value):
    if value is None:
        return "-"
    return "%.6f at %.3f" % (abs(value), math.degrees(cmath.phase(value)))


def run(script, folder, extra=()):
    """Runs a script on the folder; a failed QUENVAR run still has its table
    (what it reported), a failed GetDP run has none."""
    code = subprocess.call([sys.executable, os.path.join(HERE, script), folder] + list(extra),
                           stdout=subprocess.DEVNULL)
    if code != 0:
        print("compare_folder.py: %s failed in %s" % (script, folder), file=sys.stderr)
    return code == 0


def describe(info):
    words = ["%s, lc %g mm" % (info["model"], info["lc_mm"])]
    if info.get("lc_piece_mm"):
        words.append("piece %g mm" % info["lc_piece_mm"])
    if info.get("full_height"):
        words.append("full height")
    if "eps_r" in info:
        re, im = info["eps_r"]
        words.append("eps_r %g%s" % (re, " + j%g" % im if im else ""))
    if info.get("doubled"):
        words.append("doubled interface nodes tied by contact")
    words.append("QUENVAR order %d" % info.get("order", 2))
    return ", ".join(words)


def table(folder):
    with open(os.path.join(folder, "model.json")) as f:
        info = json.load(f)
    reference = getdp_s(folder)
    quenvar = results(os.path.join(folder, "quenvar_results.txt"))
    equations = next((q[6] for q in quenvar.values()), "-")
    unknowns = next((g[2] for g in reference.values()), "-")
    print("### %s\n" % folder)
    print("%s: %d tetrahedra, %d nodes; QUENVAR %s equations, GetDP %s unknowns.\n"
          % (describe(info), info["tetrahedra"], info["nodes"], equations, unknowns))
    print("| f GHz | GetDP S11 | GetDP S21 | QUENVAR S11 | QUENVAR S21 | max abs(S - S_GetDP) "
          "| QMR iterations | QUENVAR solver s | QUENVAR wall s | GetDP s |")
    print("|" + "---|" * 10)
    for ghz in sorted(set(reference) | set(quenvar)):
        g, seconds, _ = reference.get(ghz, ([None, None], None, None))
        q = quenvar.get(ghz)
        qs = complex_s(q) if q else [None, None]
        gaps = [abs(a - b) for a, b in zip(qs, g) if a is not None and b is not None]
        print("| %g | %s | %s | %s | %s | %s | %s | %s | %s | %s |"
              % (ghz, polar(g[0]), polar(g[1]), polar(qs[0]), polar(qs[1]),
                 "%.2e" % max(gaps) if gaps else "-", q[4] if q else "-", q[5] if q else "-",
                 q[7] if q and len(q) > 7 else "-", "%.1f" % seconds if seconds is not None else "-"))
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--quenvar", help="the program (default: run_quenvar.py's, ../../build/quenvar)")
    parser.add_argument("--reuse-getdp", action="store_true")
    parser.add_argument("--reuse-quenvar", action="store_true")
    args = parser.parse_args()
    for folder in args.folders:
        if not (args.reuse_getdp and os.path.exists(os.path.join(folder, "getdp_results.txt"))):
            if not run("run_getdp.py", folder):
                continue
        if not (args.reuse_quenvar and os.path.exists(os.path.join(folder, "quenvar_results.txt"))):
            run("run_quenvar.py", folder, ["--quenvar", args.quenvar] if args.quenvar else [])
        table(folder)


if __name__ == "__main__":
    main()
