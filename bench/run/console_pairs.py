#!/usr/bin/env python3
"""Two builds of the program in interleaved pairs, timed by the lines of their console.

Runs OLD and NEW (two quenvar programs) in turn, OLD first, for the given
number of pairs, on a copy of the data set in FOLDER (a folder holding
waveguide.dat and its side files, such as the one run_bench --folder DIR
writes to DIR/8pr), and prints for every stretch between two console lines
the median wall time and cores busy (the process's CPU seconds over the wall
seconds, read from /proc at each line) of each build and the median of the
pairwise ratios NEW / OLD, then the peak resident memory. It needs no timer
of the program's own, so it also times builds older than the run bench.

  console_pairs.py OLD NEW --folder FOLDER [--pairs N] [--name waveguide]

The stretches: reading (to "Nodes read."), the build start (to "Done."), the
build (to "Building finished"), the checks and the solver's start (to
"Solving linear system..."), the solve with its order (to "Solver
finished."), and what follows to the process's end; "before the solve" is
the sum of the first four. Timings on a shared machine are noisy; the ratios
of one pair are what to compare, and their median over the pairs.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MARKS = [("reading", "Nodes read."), ("build start", "Done."), ("build", "Building finished"),
         ("checks and solver start", "Solving linear system..."), ("solve", "Solver finished."),
         ("after the solve", None)]
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    try:
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except (OSError, IndexError, ValueError):
        return None


def run(program, name, folder):
    """(seconds, CPU seconds) at each mark and at the end, and the peak in KiB."""
    start = time.monotonic()
    child = subprocess.Popen([program, name], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True, cwd=folder)
    stamps = []
    for line in child.stdout:
        if len(stamps) < len(MARKS) - 1 and line.startswith(MARKS[len(stamps)][1]):
            stamps.append((time.monotonic() - start, cpu_seconds(child.pid)))
    _, status, usage = os.wait4(child.pid, 0)
    stamps.append((time.monotonic() - start, usage.ru_utime + usage.ru_stime))
    if status != 0 or len(stamps) != len(MARKS):
        raise SystemExit("console_pairs.py: %s ended with status %d after %d of the console's lines"
                         % (program, status, len(stamps) - 1))
    return stamps, usage.ru_maxrss


def stretches(stamps):
    out, before = {}, (0.0, 0.0)
    for (phase, _), now in zip(MARKS, stamps):
        wall = now[0] - before[0]
        busy = (now[1] - before[1]) / wall if now[1] is not None and before[1] is not None and wall > 0 else None
        out[phase] = (wall, busy)
        before = now
    solve_start = stamps[len(MARKS) - 3]
    out["before the solve"] = (solve_start[0], solve_start[1] / solve_start[0] if solve_start[1] else None)
    out["whole run"] = (stamps[-1][0], stamps[-1][1] / stamps[-1][0])
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--folder", required=True)
    parser.add_argument("--pairs", type=int, default=3)
    parser.add_argument("--name", default="waveguide")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="quenvar-pairs-")
    runs = {"old": [], "new": []}
    for pair in range(args.pairs):
        for which, program in (("old", args.old), ("new", args.new)):
            folder = os.path.join(work, which)
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(args.folder, folder)
            runs[which].append(run(program, args.name, folder))
            print("pair %d: %s %.1f s" % (pair + 1, which, runs[which][-1][0][-1][0]),
                  file=sys.stderr, flush=True)
    shutil.rmtree(work, ignore_errors=True)

    phases = {w: [stretches(stamps) for stamps, _ in runs[w]] for w in runs}
    print("%d interleaved pairs (medians)" % args.pairs)
    print("%-24s %10s %7s %10s %7s %12s" % ("stretch", "before s", "cores", "after s", "cores",
                                          "after/before"))

    def cores(values):
        busy = [c for _, c in values if c is not None]
        return "%7.2f" % statistics.median(busy) if busy else "%7s" % "-"

    for phase in [m[0] for m in MARKS] + ["before the solve", "whole run"]:
        old = [p[phase] for p in phases["old"]]
        new = [p[phase] for p in phases["new"]]
        ratios = [n[0] / o[0] for o, n in zip(old, new) if o[0] > 0]
        print("%-24s %10.2f %s %10.2f %s %12.2f" % (
            phase, statistics.median(w for w, _ in old), cores(old),
            statistics.median(w for w, _ in new), cores(new), statistics.median(ratios)))
    print("%-24s %10.0f %18.0f" % ("peak MiB", statistics.median(r for _, r in runs["old"]) / 1024,
                                   statistics.median(r for _, r in runs["new"]) / 1024))
    print("whole run, pair by pair: " + " ".join(
        "%.3f" % (n["whole run"][0] / o["whole run"][0]) for o, n in zip(phases["old"], phases["new"])))


if __name__ == "__main__":
    main()
