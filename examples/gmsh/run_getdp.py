#!/usr/bin/python3
"""Solves the GetDP problem of a folder written by eplane_models.py at each
of its frequencies (or those given) and writes getdp_results.txt there.

    /usr/bin/python3 run_getdp.py FOLDER [--freq GHZ ...] [--order 1|2]

Each frequency is one getdp run (direct solver: MUMPS LU through PETSc):

    getdp NAME.pro -solve Analysis -pos Ports -setnumber freq F
          -setnumber EdgeOrder 2 -ksp_type preonly -pc_type lu
          -pc_factor_mat_solver_type mumps

The port integrals give S_p = int E.e dS / int e.e dS (less 1 at port 0).
GetDP's phasors go as e^(+j w t); the results are conjugated into the
e^(-j w t) convention of QUENVAR, where a matched line of length L gives
S21 = e^(+j beta L). getdp_results.txt has one line a frequency: f (GHz),
|S11|, phase of S11 (degrees), |S21|, phase of S21 (degrees), the number of
unknowns (complex) and the wall time (s); getdp_<f>.log keeps the output of
each run. getdp_results.json holds the same with S as [real, imaginary].
"""

import argparse
import cmath
import json
import math
import os
import re
import subprocess
import sys
import time


def read_integral(path):
    """The complex value of a Format Table print of a global integral: the
    last two numbers of its line."""
    with open(path) as f:
        numbers = [float(v) for v in f.read().split()]
    return complex(numbers[-2], numbers[-1])


def run(folder, name, ghz, order):
    for stale in ("getdp_p0.txt", "getdp_n0.txt", "getdp_p1.txt", "getdp_n1.txt"):
        path = os.path.join(folder, stale)
        if os.path.exists(path):
            os.remove(path)
    command = ["getdp", name + ".pro", "-solve", "Analysis", "-pos", "Ports",
               "-setnumber", "freq", repr(ghz * 1e9), "-setnumber", "EdgeOrder", str(order),
               "-ksp_type", "preonly", "-pc_type", "lu", "-pc_factor_mat_solver_type", "mumps"]
    start = time.time()
    result = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            universal_newlines=True)
    elapsed = time.time() - start
    log = "getdp_%g%s.log" % (ghz, "" if order == 2 else "_order%d" % order)
    with open(os.path.join(folder, log), "w") as f:
        f.write(" ".join(command) + "\n" + result.stdout)
    if result.returncode != 0 or "Error" in result.stdout:
        sys.exit("run_getdp.py: getdp failed in %s at %g GHz (see %s)" % (folder, ghz, log))
    unknowns = None
    # A complex system on GetDP's real-arithmetic PETSc is solved as a real
    # system of twice the size, which is the count GetDP prints.
    match = re.search(r"System \d+/\d+: (\d+) Dofs", result.stdout)
    if match:
        unknowns = int(match.group(1)) // 2
    s = []
    p0 = read_integral(os.path.join(folder, "getdp_p0.txt"))
    n0 = read_integral(os.path.join(folder, "getdp_n0.txt"))
    s.append((p0 / n0 - 1.0).conjugate())
    p1_path = os.path.join(folder, "getdp_p1.txt")
    if os.path.exists(p1_path):
        p1 = read_integral(p1_path)
        n1 = read_integral(os.path.join(folder, "getdp_n1.txt"))
        s.append((p1 / n1).conjugate())
    return s, unknowns, elapsed


def main():
    parser = argparse.ArgumentParser(description="Runs GetDP on an eplane_models.py folder.")
    parser.add_argument("folder")
    parser.add_argument("--freq", type=float, nargs="+", metavar="GHZ")
    parser.add_argument("--order", type=int, choices=(1, 2), default=2)
    parser.add_argument("--out", default="getdp_results.txt")
    args = parser.parse_args()
    with open(os.path.join(args.folder, "model.json")) as f:
        info = json.load(f)
    frequencies = args.freq or info["frequencies_ghz"]
    lines = ["# GetDP, %s, lc %.4g mm, edge elements of order %d; S in the e^(-jwt) convention"
             % (info["model"], info["lc_mm"], args.order),
             "# f_GHz |S11| arg(S11)_deg |S21| arg(S21)_deg unknowns seconds"]
    results = []
    for ghz in frequencies:
        s, unknowns, elapsed = run(args.folder, info["name"], ghz, args.order)
        results.append({"f_ghz": ghz, "S": [[v.real, v.imag] for v in s], "unknowns": unknowns,
                        "seconds": round(elapsed, 2)})
        fields = ["%g" % ghz]
        for value in s + [None] * (2 - len(s)):
            if value is None:
                fields += ["-", "-"]
            else:
                fields += ["%.6f" % abs(value), "%.3f" % math.degrees(cmath.phase(value))]
        fields += [str(unknowns), "%.1f" % elapsed]
        lines.append(" ".join(fields))
        print(args.folder, " ".join(fields), flush=True)
    with open(os.path.join(args.folder, args.out), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(args.folder, os.path.splitext(args.out)[0] + ".json"), "w") as f:
        json.dump({"model": info, "edge_order": args.order, "results": results}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
