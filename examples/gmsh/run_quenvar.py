#!/usr/bin/python3
"""Runs QUENVAR on the data set of a folder written by eplane_models.py and
writes quenvar_results.txt there.

    /usr/bin/python3 run_quenvar.py FOLDER [--quenvar PATH]

The program runs inside FOLDER as `quenvar NAME`; its console goes to
quenvar.log, its standard error to quenvar.err. quenvar_results.txt has one
line a frequency: f (GHz), |S11|, phase of S11 (degrees), |S21|, phase of
S21 (degrees), the solver's iterations and its time (s) for that frequency,
the number of equations, the wall time (s) from the report of the frequency
before (from the start for the first: it holds the reading and the mesh
passes); its last line the wall time of the whole run.
"""

import argparse
import json
import math
import os
import re
import subprocess
import sys
import time


def parse(log):
    """(frequency in GHz, {port: (modulus, phase in rad)}, iterations, solver
    seconds, equations) for every frequency of the console transcript."""
    rows = []
    iterations = seconds = size = None
    current = None
    for line in log.splitlines():
        m = re.match(r"Problem size\s*:\s*(\d+)", line)
        if m:
            size = int(m.group(1))
        m = re.match(r"Iterations\s*:\s*(\d+)", line)
        if m:
            iterations = int(m.group(1))
        m = re.match(r"Time spent\s*:\s*([\d.eE+-]+)", line)
        if m:
            seconds = float(m.group(1))
        m = re.match(r"Frequency : (\S+)", line)
        if m:
            current = [float(m.group(1)) / 1e9, {}, iterations, seconds, size]
            rows.append(current)
        m = re.match(r"(?:Reflection|Transmision)\s*\((\d+)\): \(\S+ dB\) (\S+)\s+(\S+)", line)
        if m and current is not None:
            current[1][int(m.group(1))] = (float(m.group(2)), float(m.group(3)))
    return rows


def main():
    parser = argparse.ArgumentParser(description="Runs QUENVAR on an eplane_models.py folder.")
    parser.add_argument("folder")
    parser.add_argument("--quenvar", default=os.path.join(
        os.path.dirname(os.path.realpath(__file__)), "..", "..", "build", "quenvar"))
    args = parser.parse_args()
    with open(os.path.join(args.folder, "model.json")) as f:
        info = json.load(f)
    program = os.path.realpath(args.quenvar)
    start = time.time()
    # The console is read as it comes, to time each frequency by the moment
    # its report begins.
    stamps = []
    with open(os.path.join(args.folder, "quenvar.log"), "w") as out, \
            open(os.path.join(args.folder, "quenvar.err"), "w") as err:
        run = subprocess.Popen([program, info["name"]], cwd=args.folder, stdout=subprocess.PIPE,
                               stderr=err, universal_newlines=True)
        for line in run.stdout:
            if line.startswith("Frequency : "):
                stamps.append(time.time())
            out.write(line)
        code = run.wait()
    elapsed = time.time() - start
    walls = [t - s for t, s in zip(stamps, [start] + stamps[:-1])]
    with open(os.path.join(args.folder, "quenvar.log")) as f:
        rows = parse(f.read())
    lines = ["# QUENVAR, %s, lc %.4g mm, order %d, diagonal QMR; exit status %d"
             % (info["model"], info["lc_mm"], info.get("order", 2), code),
             "# f_GHz |S11| arg(S11)_deg |S21| arg(S21)_deg iterations solver_s equations wall_s"]
    for k, (ghz, s, iterations, seconds, size) in enumerate(rows):
        fields = ["%g" % ghz]
        for port in (0, 1):
            if port in s:
                fields += ["%.6f" % s[port][0], "%.3f" % math.degrees(s[port][1])]
            else:
                fields += ["-", "-"]
        fields += [str(iterations), "%g" % seconds if seconds is not None else "-", str(size),
                   "%.2f" % walls[k] if k < len(walls) else "-"]
        lines.append(" ".join(fields))
        print(args.folder, " ".join(fields), flush=True)
    lines.append("# wall time %.1f s" % elapsed)
    with open(os.path.join(args.folder, "quenvar_results.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    if code != 0:
        sys.exit("run_quenvar.py: quenvar exited with %d in %s" % (code, args.folder))


if __name__ == "__main__":
    main()
