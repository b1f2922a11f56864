#!/usr/bin/python3
"""Runs QUENVAR on the data set of a folder written by eplane_models.py and
writes quenvar_results.txt there.

    /usr/bin/python3 run_quenvar.py FOLDER [--quenvar PATH]

The program runs inside FOLDER as `quenvar NAME`; its console goes to
quenvar.log and to standard output, its standard error to quenvar.err and,
each line led by FOLDER, to standard error, line by line as the program
writes them, so that a long solve shows its progress lines (`it = ...
res = ...`) while it runs. The results file counts the warnings (an answer
the program warns about may be far off).
quenvar_results.txt names the element order and the solver the data set
chooses, then has one line a frequency: f (GHz), |S11|, phase of S11
(degrees), |S21|, phase of S21 (degrees), the solver's iterations and its
time (s) for that frequency, the number of equations, the wall time (s) from the report of the frequency
before (from the start for the first: it holds the reading and the mesh
passes); its last line the wall time of the whole run. With the external solver the iterations column says
"external" and the time is the sum of the times the external solver reports.
"""

import argparse
import json
import math
import os
import re
import subprocess
import sys
import threading
import time


ORDERS = {"1st": 1, "2nd": 2, "3rd": 3, "4th": 4, "QE": 2}
SOLVERS = {"Quasi_Minimal_Residual": "QMR", "Bi_Conjugate_Gradient": "BiCG",
           "Conjugate_Gradient": "CG", "External_solver": "external solver"}


def statements(path):
    """The text of a data file without its // comments ("" when missing)."""
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        return "\n".join(line.split("//")[0] for line in f)


def data_set(folder, name):
    """(element order, solver) as the data set chooses them: the last order
    word of NAME.dat (2 when there is none, the program's default) and the
    last LinearSolver statement of NAME-5.dat."""
    order = 2
    for word in re.findall(r"ProblemType\s*=\s*(\w+)\s*;", statements(os.path.join(folder, name + ".dat"))):
        order = ORDERS.get(word, order)
    solver = "solver not found in %s-5.dat" % name
    for preconditioner, kind in re.findall(r"LinearSolver\s+(\w+)\s*=\s*(\w+)\s*\(",
                                           statements(os.path.join(folder, name + "-5.dat"))):
        if kind == "External_solver":
            command = statements(os.path.join(folder, name + "-4.dat")).strip()
            solver = "external solver (%s)" % (command or "no command in %s-4.dat" % name)
        else:
            solver = "%s %s" % (preconditioner.lower(), SOLVERS.get(kind, kind))
    return order, solver


def parse(log):
    """(frequency in GHz, {port: (modulus, phase in rad)}, iterations, solver
    seconds, equations) for every frequency of the console transcript. The
    iterations are "external" where the external solver solved; its seconds
    are then the sum of the times it reports."""
    rows = []
    iterations = seconds = size = None
    current = None
    for line in log.splitlines():
        # The internal solver's size, or the external solver's report of it.
        m = re.match(r"(?:Problem size\s*:|Equations:)\s*(\d+)", line)
        if m:
            size = int(m.group(1))
        m = re.match(r"Iterations\s*:\s*(\d+)", line)
        if m:
            iterations = int(m.group(1))
        m = re.match(r"Time spent\s*:\s*([\d.eE+-]+)", line)
        if m:
            seconds = float(m.group(1))
        if line.startswith("QUENVAR finish, solving with an external solver"):
            iterations, seconds = "external", None
        if line.startswith("Times:") and iterations == "external":
            seconds = sum(float(t) for t in re.findall(r"([\d.]+(?:[eE][+-]?\d+)?) s\b", line))
        m = re.match(r"Frequency : (\S+)$", line)
        if m:
            current = [float(m.group(1)) / 1e9, {}, iterations, seconds, size]
            rows.append(current)
            iterations = seconds = None
        m = re.match(r"(?:Reflection|Transmision)\s*\((\d+)\): \(\S+ dB\) (\S+)\s+(\S+)", line)
        if m and current is not None:
            current[1][int(m.group(1))] = (float(m.group(2)), float(m.group(3)))
    return rows


def run(program, name, folder):
    """Runs quenvar in the folder: its console into quenvar.log and onto
    standard output, its standard error into quenvar.err and onto standard
    error, each line written and flushed as it comes. Returns the exit status,
    how many warnings it gave and the time at which the report of each
    frequency began."""
    counts = [0]
    stamps = []
    with open(os.path.join(folder, "quenvar.log"), "w") as out, \
            open(os.path.join(folder, "quenvar.err"), "w") as err:
        process = subprocess.Popen([program, name], cwd=folder, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, universal_newlines=True)

        def errors():
            for line in process.stderr:
                err.write(line)
                err.flush()
                counts[0] += line.startswith("warning:")
                sys.stderr.write("%s: %s" % (folder, line))
                sys.stderr.flush()
        reader = threading.Thread(target=errors)
        reader.start()
        for line in process.stdout:
            if line.startswith("Frequency : "):
                stamps.append(time.time())
            out.write(line)
            out.flush()
            sys.stdout.write(line)
            sys.stdout.flush()
        code = process.wait()
        reader.join()
    return code, counts[0], stamps


def main():
    parser = argparse.ArgumentParser(description="Runs QUENVAR on an eplane_models.py folder.")
    parser.add_argument("folder")
    parser.add_argument("--quenvar", default=os.path.join(
        os.path.dirname(os.path.realpath(__file__)), "..", "..", "build", "quenvar"))
    args = parser.parse_args()
    with open(os.path.join(args.folder, "model.json")) as f:
        info = json.load(f)
    program = os.path.realpath(args.quenvar)
    order, solver = data_set(args.folder, info["name"])
    start = time.time()
    code, warnings, stamps = run(program, info["name"], args.folder)
    elapsed = time.time() - start
    walls = [t - s for t, s in zip(stamps, [start] + stamps[:-1])]
    with open(os.path.join(args.folder, "quenvar.log")) as f:
        rows = parse(f.read())
    lines = ["# QUENVAR, %s, lc %.4g mm, order %d, %s; exit status %d, warnings %d (quenvar.err)"
             % (info["model"], info["lc_mm"], order, solver, code, warnings),
             "# f_GHz |S11| arg(S11)_deg |S21| arg(S21)_deg iterations solver_s equations wall_s"]
    for k, (ghz, s, iterations, seconds, size) in enumerate(rows):
        fields = ["%g" % ghz]
        for port in (0, 1):
            if port in s:
                fields += ["%.6f" % s[port][0], "%.3f" % math.degrees(s[port][1])]
            else:
                fields += ["-", "-"]
        fields += [str(iterations) if iterations is not None else "-",
                   "%g" % seconds if seconds is not None else "-", str(size) if size is not None else "-",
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
