#!/usr/bin/python3
"""Runs QUENVAR on every frequency of the GetDP references of folders
written by eplane_models.py or dielectric_models.py (run_getdp.py's
getdp_results.json, and getdp_extra.json where it exists), several
processes at a time, and prints a table a folder as each one finishes.

    /usr/bin/python3 sweep_compare.py FOLDER [FOLDER ...] [--quenvar PATH]
        [-j N] [--chunks K] [--order 1|2|3|4] [--threads T] [--label NAME]
        [--freq GHZ ...] [--bound 0.03]

The folder's data set is not changed: each run is a folder of its own,
FOLDER/sweep_LABEL_cK, holding NAME.dat with the sweep over the frequencies
of its share (one Sweep statement where they are evenly spaced, one Build a
frequency otherwise), the element order of --order and the thread count of
--threads where given, and links to the side files NAME-K.dat. A folder's
frequencies are cut into --chunks runs of neighbouring frequencies (by
default as many as fill the -j processes); the runs of all folders share the
-j processes. Each run's console and standard error, merged in the order the
program wrote them (through a pseudo-terminal), are kept in its folder
(quenvar.log), and a warning
belongs to the frequency whose report follows it (or the one it names).

A row a frequency: |S11| and |S21| of QUENVAR and of GetDP, the largest
complex |S - S_GetDP| over S11 and S21, QUENVAR's port energy
|S11|^2 + |S21|^2 and GetDP's, QUENVAR's solver iterations, the wall time of the step (from
the report before; the first step holds the reading and the set-up) and
its warnings, each shortened to its subject and first figure; warnings
that name no frequency and come before the first report are the model's,
listed once above the table. A last line counts the steps beyond --bound,
those of them with no warning at all (silent) and those with only the
model's. The table
is also written to FOLDER/sweep_LABEL.txt and the complex answers to
FOLDER/sweep_LABEL.json.
"""

import argparse
import cmath
import json
import math
import os
import pty
import re
import shutil
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, HERE)
import eplane_models as em  # noqa: E402
from run_quenvar import parse  # noqa: E402


def references(folder):
    """{f_GHz: [S11, S21]} of GetDP in the folder."""
    found = {}
    for file_name in ("getdp_results.json", "getdp_extra.json"):
        path = os.path.join(folder, file_name)
        if os.path.exists(path):
            with open(path) as f:
                for r in json.load(f)["results"]:
                    s = [complex(*v) for v in r["S"]]
                    found[round(r["f_ghz"], 6)] = s + [None] * (2 - len(s))
    return found


def chunks(values, count):
    """The sorted values cut into count runs of neighbours, as even as may be."""
    values = sorted(values)
    count = max(1, min(count, len(values)))
    size, extra = divmod(len(values), count)
    runs, start = [], 0
    for k in range(count):
        end = start + size + (1 if k < extra else 0)
        runs.append(values[start:end])
        start = end
    return runs


def data_set_copy(folder, name, run_dir, frequencies, order, threads):
    """Writes run_dir/NAME.dat: the folder's main file with its sweep
    replaced by the frequencies, and links to its side files."""
    if os.path.isdir(run_dir):
        shutil.rmtree(run_dir)
    os.makedirs(run_dir)
    with open(os.path.join(folder, name + ".dat")) as f:
        lines = f.read().splitlines()
    # The sweep is the last block of the main file: from its first comment
    # line before the first SweepFrequency statement to the end.
    first = next(k for k, line in enumerate(lines) if line.startswith("SweepFrequency"))
    if first > 0 and lines[first - 1].startswith("//"):
        first -= 1
    body = lines[:first]
    for k, line in enumerate(body):
        if order is not None and re.match(r"ProblemType = (1st|2nd|3rd|4th|QE);", line):
            body[k] = "ProblemType = %s;" % em.ORDER_WORDS[order]
        if threads is not None and re.match(r"ProblemType = \d+pr;", line):
            body[k] = "ProblemType = %dpr;" % threads
    em.sweep_lines(body.append, frequencies)
    with open(os.path.join(run_dir, name + ".dat"), "w", newline="\n") as f:
        f.write("\n".join(body) + "\n")
    for side in sorted(os.listdir(folder)):
        if re.fullmatch(re.escape(name) + r"-\d+\.dat", side):
            os.symlink(os.path.realpath(os.path.join(folder, side)), os.path.join(run_dir, side))


WARNING_HZ = re.compile(r"\bat ([0-9.]+(?:e[+-]?\d+)?) Hz")


def lines_of(command, cwd):
    """The lines the command writes on its standard output and error, as it
    writes them: both go to one pseudo-terminal, so that the program flushes
    each line and its warnings keep their place among the reports."""
    master, slave = pty.openpty()
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
    os.close(slave)
    pending = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal closes with the program
            chunk = b""
        if not chunk:
            break
        pending += chunk
        *done, pending = pending.split(b"\n")
        for line in done:
            yield line.rstrip(b"\r").decode("utf-8", "replace") + "\n"
    if pending:
        yield pending.decode("utf-8", "replace") + "\n"
    os.close(master)
    yield process.wait()


def run_chunk(program, folder, name, run_dir):
    """Runs quenvar in run_dir; returns ([(f_GHz, {port: (mod, phase)},
    iterations, wall s, [warnings])], exit status, last error line)."""
    start = time.time()
    stamps, pending, warned = [], [], []
    error = None
    code = None
    with open(os.path.join(run_dir, "quenvar.log"), "w") as log:
        for line in lines_of([program, name], run_dir):
            if not isinstance(line, str):
                code = line
                break
            log.write(line)
            log.flush()
            if line.startswith("warning:"):
                pending.append(line[len("warning:"):].strip())
            elif line.startswith("error:"):
                error = line.strip()
            elif line.startswith("Frequency : "):
                stamps.append(time.time())
                warned.append(pending)
                pending = []
    with open(os.path.join(run_dir, "quenvar.log")) as f:
        rows = parse(f.read())
    # Warnings after the last report (none are expected) go to the last step.
    if pending and warned:
        warned[-1] += pending
    ghz_rows = [round(r[0], 6) for r in rows]
    # Warnings before the first report that name no frequency are the model's:
    # the run gives them once, whatever its frequencies.
    general = []
    if warned:
        general = [t for t in warned[0] if not WARNING_HZ.search(t)]
        warned[0] = [t for t in warned[0] if WARNING_HZ.search(t)]
    steps = []
    for k, (ghz, s, iterations, seconds, size) in enumerate(rows):
        mine = []
        for j, texts in enumerate(warned):
            for text in texts:
                m = WARNING_HZ.search(text)
                named = round(float(m.group(1)) / 1e9, 6) if m else None
                if (named in ghz_rows and named == round(ghz, 6)) or (named not in ghz_rows and j == k):
                    mine.append(text)
        wall = stamps[k] - (stamps[k - 1] if k else start) if k < len(stamps) else None
        steps.append((round(ghz, 6), s, iterations, wall, mine))
    return steps, code, error, general


def shorten(text):
    """A warning's subject (before its first colon) and its first figure."""
    subject, _, rest = text.partition(":")
    figure = re.search(r"[-+]?\d+\.\d+(?:e[+-]?\d+)?|\d+(?:\.\d+)?e[+-]?\d+", rest)
    words = subject.strip()
    if len(words) > 24:
        words = words[:22] + ".."
    return words + (" " + figure.group(0) if figure else "")


def table(folder, label, steps, reference, wanted, bound, notes, general):
    with open(os.path.join(folder, "model.json")) as f:
        info = json.load(f)
    lines = ["### %s (%s)" % (folder, label),
             "%s, lc %g mm%s, %d tetrahedra, %d nodes%s"
             % (info["model"], info["lc_mm"],
                ", eps_r %s" % ("%g%s" % (info["eps_r"][0], " + j%g" % info["eps_r"][1] if info["eps_r"][1] else ""))
                if "eps_r" in info else "", info["tetrahedra"], info["nodes"],
                "; " + "; ".join(notes) if notes else ""),
             "the model's warnings (once a run): %s" % ("; ".join(shorten(w) for w in general) or "none"),
             "| f GHz | abs S11 | GetDP | abs S21 | GetDP | max abs dS | energy | GetDP | iterations | s | warnings |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    worst, beyond, silent, model_only = 0.0, 0, 0, 0
    records = []
    for ghz, s, iterations, wall, warnings in sorted(steps, key=lambda r: r[0]):
        ours = [cmath.rect(s[p][0], s[p][1]) if p in s else None for p in (0, 1)]
        ref = reference.get(ghz, [None, None])
        gaps = [abs(a - b) for a, b in zip(ours, ref) if a is not None and b is not None]
        gap = max(gaps) if gaps else None
        energy = sum(abs(v) ** 2 for v in ours if v is not None)
        energy_ref = sum(abs(v) ** 2 for v in ref if v is not None) if ref[0] is not None else None
        if gap is not None:
            worst = max(worst, gap)
            if gap > bound:
                beyond += 1
                silent += not warnings and not general
                model_only += not warnings and bool(general)

        def mod(v):
            return "%.4f" % abs(v) if v is not None else "-"
        lines.append("| %g | %s | %s | %s | %s | %s | %.4f | %s | %s | %s | %s |"
                     % (ghz, mod(ours[0]), mod(ref[0]), mod(ours[1]), mod(ref[1]),
                        "%.4f" % gap if gap is not None else "-", energy,
                        "%.4f" % energy_ref if energy_ref is not None else "-",
                        iterations if iterations is not None else "-",
                        "%.1f" % wall if wall is not None else "-",
                        "; ".join(shorten(w) for w in warnings) or "-"))
        records.append({"f_ghz": ghz, "S": [[v.real, v.imag] if v is not None else None for v in ours],
                        "S_getdp": [[v.real, v.imag] if v is not None else None for v in ref],
                        "max_abs_dS": gap, "energy": energy, "iterations": iterations, "wall_s": wall,
                        "warnings": warnings})
    missing = sorted(set(wanted) - {r[0] for r in steps})
    lines.append("largest abs dS %.4f; %d of %d steps beyond %g, %d of them silent, %d warned only by the "
                 "model's warnings%s"
                 % (worst, beyond, len(steps), bound, silent, model_only,
                    "; no answer at %s GHz" % ", ".join("%g" % g for g in missing) if missing else ""))
    return lines, records


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--quenvar", default=os.path.join(HERE, "..", "..", "build", "quenvar"),
                        help="the program (default ../../build/quenvar beside this script)")
    parser.add_argument("-j", "--jobs", type=int, default=4, help="QUENVAR processes at a time (default 4)")
    parser.add_argument("--chunks", type=int, help="runs a folder's sweep is cut into (default: fill -j)")
    parser.add_argument("--order", type=int, choices=(1, 2, 3, 4), help="element order (default the data set's)")
    parser.add_argument("--threads", type=int, help="threads a run (default the data set's)")
    parser.add_argument("--label", help="name of the runs (default the program's folder and the order)")
    parser.add_argument("--freq", type=float, nargs="+", metavar="GHZ",
                        help="only these of the references' frequencies")
    parser.add_argument("--bound", type=float, default=0.03, help="the error a step counts as off (0.03)")
    args = parser.parse_args()
    program = os.path.realpath(args.quenvar)
    if not os.access(program, os.X_OK):
        sys.exit("sweep_compare.py: no program at %s" % program)
    label = args.label or "%s_o%s" % (os.path.basename(os.path.dirname(program)), args.order or "ds")
    label = re.sub(r"[^A-Za-z0-9_.+-]", "_", label)

    tasks, plans = [], {}
    for folder in args.folders:
        folder = folder.rstrip("/")
        try:
            with open(os.path.join(folder, "model.json")) as f:
                name = json.load(f)["name"]
        except OSError as problem:
            print("sweep_compare.py: %s: %s" % (folder, problem), file=sys.stderr)
            continue
        reference = references(folder)
        wanted = sorted(reference)
        if args.freq:
            wanted = [g for g in wanted if any(abs(g - f) < 1e-6 for f in args.freq)]
        if not wanted:
            print("sweep_compare.py: %s: no GetDP frequencies to compare" % folder, file=sys.stderr)
            continue
        count = args.chunks or max(1, -(-args.jobs // len(args.folders)))
        runs = chunks(wanted, count)
        plans[folder] = {"name": name, "reference": reference, "left": len(runs), "steps": [], "notes": [], "wanted": wanted,
                          "general": []}
        for k, frequencies in enumerate(runs):
            tasks.append((folder, k, frequencies))
    lock = threading.Lock()
    started = time.time()

    def work(task):
        folder, k, frequencies = task
        plan = plans[folder]
        run_dir = os.path.join(folder, "sweep_%s_c%d" % (label, k))
        data_set_copy(folder, plan["name"], run_dir, frequencies, args.order, args.threads)
        steps, code, error, general = run_chunk(program, folder, plan["name"], run_dir)
        with lock:
            plan["steps"] += steps
            plan["general"] += [t for t in general if t not in plan["general"]]
            if code != 0:
                plan["notes"].append("run %d (%g-%g GHz) exited with %d%s"
                                     % (k, frequencies[0], frequencies[-1], code, ": " + error if error else ""))
            plan["left"] -= 1
            print("[%4.0f s] %s: run %d, %g-%g GHz, %d steps%s" % (
                time.time() - started, folder, k, frequencies[0], frequencies[-1], len(steps),
                "" if code == 0 else ", exit %d" % code), file=sys.stderr, flush=True)
            if plan["left"] == 0:
                lines, records = table(folder, label, plan["steps"], plan["reference"], plan["wanted"], args.bound, plan["notes"],
                                       plan["general"])
                print("\n".join(lines) + "\n", flush=True)
                with open(os.path.join(folder, "sweep_%s.txt" % label), "w") as f:
                    f.write("\n".join(lines) + "\n")
                with open(os.path.join(folder, "sweep_%s.json" % label), "w") as f:
                    json.dump({"program": program, "order": args.order, "threads": args.threads,
                               "notes": plan["notes"], "model_warnings": plan["general"],
                               "steps": records}, f, indent=1)
                    f.write("\n")

    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for future in [pool.submit(work, t) for t in tasks]:
            future.result()


if __name__ == "__main__":
    main()
