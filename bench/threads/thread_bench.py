#!/usr/bin/env python3
"""One thread against eight, on a loaded machine and on a quiet one.

Runs the whole program on generated WR-90 sections, 1pr and 8pr in turn
(1, 8, 1, 8, ...), first while as many busy processes as the machine has
cores keep it loaded, then without them, and prints for every case the
median wall time of each thread count and the median of the pairwise ratios
8pr / 1pr, all measured in this one run. Without the busy processes 8pr is
also run with OMP_WAIT_POLICY=active (threads that spin between the steps,
on every thread asked for) in the same turns, and the median of the ratios
8pr / active printed. The cases (order 2):

  example     the shipped example (4 x 2 x 8 boxes, three frequencies)
  sweep       8 x 4 x 16 boxes, the same three frequencies
  mid23       8 x 4 x 32 boxes (about 23,000 unknowns), one frequency
  mid40       10 x 5 x 36 boxes (about 40,000 unknowns), one frequency
  mid40sweep  the same boxes at the three frequencies
  mid64       12 x 6 x 40 boxes (about 64,000 unknowns), one frequency
  large       16 x 8 x 32 boxes (about 100,000 unknowns), one frequency

With --big, the big case of bench/run (40 x 20 x 80 boxes, one frequency,
1.5 million unknowns) is run quietly at 8pr and at 8pr with
OMP_WAIT_POLICY=active in turn; with --big-loaded, at 1pr and at 8pr in
turn while the busy processes run; with --versus OLD, by OLD and by the
program in turn. Each prints its ratio.

With --against OLD, every case is instead run loaded by others: OLD at 8pr,
the program at 8pr and at 1pr in turn while the busy processes run beside
them (add --coax for the coaxial line of 88,880 unknowns), and the medians
of the pairwise ratios 8pr / OLD's 8pr and 8pr / 1pr are printed with the
load the machine had.

  thread_bench.py [--program PATH] [--cases example,sweep,...] [--pairs N]
                  [--big] [--big-loaded] [--versus OLD] [--big-pairs N]
                  [--against OLD] [--coax] [--timeout S] [--folder DIR] [--quiet]

With --quiet, only the quiet rows are run; with --against, OLD and the
program are then run without the busy processes.

A run stopped by --timeout counts as S seconds (a lower bound) and is named
on standard error.

The program's own environment is passed on as it is: leave OMP_WAIT_POLICY
and GOMP_SPINCOUNT unset to measure the program's own choice. Timings on a
shared machine are noisy; the ratios of one run are what to compare.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
GENERATOR = os.path.join(ROOT, "examples", "make_waveguide.py")
COAX = os.path.join(ROOT, "examples", "make_coax.py")
COAX_CELLS = (2, 40, 50)  # 88,880 unknowns at order 2

# name: (boxes, frequencies or None for the generator's sweep)
CASES = {
    "example": ((4, 2, 8), None),
    "sweep": ((8, 4, 16), None),
    "mid23": ((8, 4, 32), 1),
    "mid40": ((10, 5, 36), 1),
    "mid40sweep": ((10, 5, 36), None),
    "mid64": ((12, 6, 40), 1),
    "large": ((16, 8, 32), 1),
}
BIG = ((40, 20, 80), 1)
TIMEOUT = [None]  # seconds a run may take (--timeout), or None


def generate(folder, boxes, frequencies, threads):
    """Writes the data set of `threads` threads into folder."""
    command = [sys.executable, GENERATOR, "--boxes"] + [str(b) for b in boxes]
    command += ["--order", "2", "--threads", str(threads), folder]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    if frequencies is None:
        return
    # The first `frequencies` steps of the sweep; its end lies half a step
    # beyond the last one, as the generator writes it.
    path = os.path.join(folder, "waveguide.dat")
    with open(path) as f:
        text = f.read()
    pattern = r"SweepFrequency = Sweep\(([^,]+), ([^,]+), ([^)]+)\);"
    m = re.search(pattern, text)
    start, step = float(m.group(1)), float(m.group(3))
    sweep = "SweepFrequency = Sweep(%.17g, %.17g, %.17g);" % (
        start, start + (frequencies - 0.5) * step, step)
    with open(path, "w") as f:
        f.write(text[:m.start()] + sweep + text[m.end():])


def generate_coax(folder, threads):
    """Writes the coaxial line of COAX_CELLS at `threads` threads into folder."""
    command = [sys.executable, COAX, "--cells"] + [str(c) for c in COAX_CELLS] + [folder]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    path = os.path.join(folder, "coax.dat")
    with open(path) as f:
        text = f.read()
    word = "ProblemType = E3D;"
    with open(path, "w") as f:
        f.write(text.replace(word, word + "\nProblemType = %dpr;" % threads, 1))


def run(program, folder, spinning=False):
    """Wall seconds of one run in folder, and the unknowns it solved; spinning
    runs it with OMP_WAIT_POLICY=active."""
    env = dict(os.environ)
    if spinning:
        env["OMP_WAIT_POLICY"] = "active"
    name = "coax" if os.path.exists(os.path.join(folder, "coax.dat")) else "waveguide"
    t0 = time.perf_counter()
    try:
        done = subprocess.run([program, name], cwd=folder, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, env=env, timeout=TIMEOUT[0])
    except subprocess.TimeoutExpired:
        # Stopped: its time counts as the limit, a lower bound.
        print("thread_bench: a run in %s was stopped after %.0f s" % (folder, TIMEOUT[0]),
              file=sys.stderr, flush=True)
        return TIMEOUT[0], 0
    wall = time.perf_counter() - t0
    if done.returncode != 0:
        sys.exit("thread_bench: %s failed in %s" % (program, folder))
    sizes = re.findall(r"Problem size\s*: (\d+)", done.stdout)
    return wall, int(sizes[-1]) if sizes else 0


class Load:
    """As many busy processes as the machine has cores, while in use."""

    def __init__(self, count):
        self.count = count
        self.workers = []

    def __enter__(self):
        for _ in range(self.count):
            self.workers.append(subprocess.Popen(
                [sys.executable, "-c", "while True: pass"]))
        time.sleep(1.0)
        return self

    def __exit__(self, *exc):
        for w in self.workers:
            w.kill()
        for w in self.workers:
            w.wait()
        self.workers = []


def turns(runs, pairs):
    """Runs every one of runs in turn, pairs times; the times of each."""
    times = [[] for _ in runs]
    for _ in range(pairs):
        for t, r in zip(times, runs):
            t.append(r())
    return times


def ratios(over, under):
    """Median, least and largest of the ratios over / under of the same turns."""
    r = [x / y for x, y in zip(over, under)]
    return statistics.median(r), min(r), max(r)


def paired(first, second, pairs):
    """Runs first() and second() in turn; their times and ratios second/first."""
    a, b = turns([first, second], pairs)
    return (statistics.median(a), statistics.median(b)) + ratios(b, a)


def others_running():
    """Tasks running or ready to run now, from /proc/loadavg (this one among them)."""
    with open("/proc/loadavg") as f:
        return int(f.read().split()[3].split("/")[0])


def against(program, old, names, coax, busy, top, pairs):
    """Every case loaded by others (`busy` busy processes beside the run, or
    none): OLD at 8pr, the program at 8pr and at 1pr in turn, and their
    ratios."""
    print("%s: %s against %s" % ("loaded by others (%d busy processes)" % busy if busy else "quiet",
                                 program, old))
    print("%-10s %9s %8s %8s %8s %8s %15s %8s %15s %11s" % (
        "case", "unknowns", "old 8pr", "8pr s", "1pr s", "8pr/old", "(min-max)", "8pr/1pr",
        "(min-max)", "load avg"))
    cases = [(n, CASES[n]) for n in names] + ([("coax", None)] if coax else [])
    for name, case in cases:
        folders = {}
        for threads in (1, 8):
            folders[threads] = os.path.join(top, "%s-%dpr" % (name, threads))
            if case is None:
                generate_coax(folders[threads], threads)
            else:
                generate(folders[threads], case[0], case[1], threads)
        unknowns = run(program, folders[1])[1]  # also warms the caches
        loads = []

        def timed(p, folder):
            loads.append(os.getloadavg()[0])
            return run(p, folder)[0]

        with Load(busy):
            times = turns([lambda: timed(old, folders[8]), lambda: timed(program, folders[8]),
                           lambda: timed(program, folders[1])], pairs)
        print("%-10s %9d %8.2f %8.2f %8.2f %8.2f %6.2f - %6.2f %8.2f %6.2f - %6.2f %5.1f-%5.1f" % (
            (name, unknowns) + tuple(statistics.median(t) for t in times) +
            ratios(times[1], times[0]) + ratios(times[1], times[2]) + (min(loads), max(loads))),
            flush=True)


def main():
    parser = argparse.ArgumentParser(description="1pr against 8pr, loaded and quiet")
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "quenvar"))
    parser.add_argument("--cases", default="example,sweep,large")
    parser.add_argument("--pairs", type=int, default=3, help="runs of each thread count")
    parser.add_argument("--big", action="store_true",
                        help="the quiet big case at 8pr against OMP_WAIT_POLICY=active")
    parser.add_argument("--big-loaded", action="store_true",
                        help="the big case at 1pr against 8pr with one busy process per core")
    parser.add_argument("--versus", help="an earlier program for the quiet big case")
    parser.add_argument("--big-pairs", type=int, default=2)
    parser.add_argument("--against", help="an earlier program: every case loaded by others, "
                        "its 8pr against this program's 8pr and 1pr")
    parser.add_argument("--coax", action="store_true",
                        help="with --against, the coaxial line of 88,880 unknowns as well")
    parser.add_argument("--timeout", type=float,
                        help="stop a run after this many seconds and count it as that long")
    parser.add_argument("--folder", help="where the data sets go (default: a temporary folder)")
    parser.add_argument("--quiet", action="store_true",
                        help="only the quiet rows (no busy processes)")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    TIMEOUT[0] = args.timeout
    names = [c for c in args.cases.split(",") if c]
    for c in names:
        if c not in CASES:
            sys.exit("thread_bench: unknown case %s (%s)" % (c, ", ".join(CASES)))
    cores = os.cpu_count() or 1
    top = args.folder or tempfile.mkdtemp(prefix="thread_bench.")
    os.makedirs(top, exist_ok=True)
    policy = [v + "=" + os.environ[v] for v in ("OMP_WAIT_POLICY", "GOMP_SPINCOUNT")
              if v in os.environ]
    print("program %s, %d cores, OpenMP wait settings: %s" %
          (program, cores, " ".join(policy) or "none"))
    if args.against:
        try:
            against(program, os.path.abspath(args.against), names, args.coax,
                    0 if args.quiet else cores, top, args.pairs)
        finally:
            if not args.folder:
                shutil.rmtree(top, ignore_errors=True)
        return
    print("%-10s %-6s %9s %7s %7s %8s %15s %9s %9s %15s %8s %7s" % (
        "case", "state", "unknowns", "1pr s", "8pr s", "8pr/1pr", "(min-max)", "active s",
        "8pr/act", "(min-max)", "load avg", "running"))
    try:
        for name in names:
            boxes, frequencies = CASES[name]
            folders = {}
            for threads in (1, 8):
                folders[threads] = os.path.join(top, "%s-%dpr" % (name, threads))
                generate(folders[threads], boxes, frequencies, threads)
            unknowns = run(program, folders[1])[1]  # also warms the caches
            for state in ("quiet",) if args.quiet else ("loaded", "quiet"):
                load = Load(cores if state == "loaded" else 0)
                with load:
                    runs = [lambda: run(program, folders[1])[0],
                            lambda: run(program, folders[8])[0]]
                    if state == "quiet":
                        runs.append(lambda: run(program, folders[8], spinning=True)[0])
                    times = turns(runs, args.pairs)
                    average, running = os.getloadavg()[0], others_running()
                one, eight = statistics.median(times[0]), statistics.median(times[1])
                line = "%-10s %-6s %9d %7.2f %7.2f %8.2f %6.2f - %6.2f" % (
                    (name, state, unknowns, one, eight) + ratios(times[1], times[0]))
                if state == "quiet":
                    line += " %9.2f %9.2f %6.2f - %6.2f" % (
                        (statistics.median(times[2]),) + ratios(times[1], times[2]))
                else:
                    line += " %9s %9s %15s" % ("", "", "")
                print(line + " %8.1f %7d" % (average, running), flush=True)
        folder = os.path.join(top, "big-8pr")
        if args.big or args.versus or args.big_loaded:
            generate(folder, BIG[0], BIG[1], 8)
        if args.big_loaded:
            single = os.path.join(top, "big-1pr")
            generate(single, BIG[0], BIG[1], 1)
            with Load(cores):
                one, eight, ratio, low, high = paired(
                    lambda: run(program, single)[0],
                    lambda: run(program, folder)[0], args.big_pairs)
                average, running = os.getloadavg()[0], others_running()
            print("big case, loaded: 1pr %.1f s, 8pr %.1f s, 8pr / 1pr %.3f (%.3f - %.3f), "
                  "load avg %.1f, running %d" % (one, eight, ratio, low, high, average, running),
                  flush=True)
        if args.big:
            active, own, ratio, low, high = paired(
                lambda: run(program, folder, spinning=True)[0],
                lambda: run(program, folder)[0], args.big_pairs)
            print("big case, quiet, 8pr: OMP_WAIT_POLICY=active %.1f s, own waits %.1f s, "
                  "own / active %.3f (%.3f - %.3f), load avg %.1f" % (
                      active, own, ratio, low, high, os.getloadavg()[0]), flush=True)
        if args.versus:
            versus = os.path.abspath(args.versus)
            old, new, ratio, low, high = paired(lambda: run(versus, folder)[0],
                                                lambda: run(program, folder)[0], args.big_pairs)
            print("big case, quiet, 8pr: earlier %.1f s, this %.1f s, this / earlier %.3f "
                  "(%.3f - %.3f), load avg %.1f" % (old, new, ratio, low, high,
                                                    os.getloadavg()[0]))
    finally:
        if not args.folder:
            shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
