#!/usr/bin/env python3
"""Two builds of run_bench in interleaved pairs: the phase table before and after.

Runs OLD and NEW (two run_bench programs, each linked with its own build of
the program) in turn, OLD first, for the given number of pairs, on the same
data set, and prints for every phase the median wall time and cores busy of
each build and the median of the pairwise ratios NEW / OLD, then the
product's bandwidth against the stream triad measured in the same child.
Every run is one run_bench --report at one thread count.

  versus.py OLD NEW [--pairs N] [--threads T] [--boxes NX NY NZ] [--ghz F]
            [--folder DIR]

Timings on a shared machine are noisy; the ratios of one pair are what to
compare, and their median over the pairs.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile


def run(program, args, folder):
    command = [program, "--threads", str(args.threads), "--boxes", *map(str, args.boxes),
               "--ghz", str(args.ghz), "--folder", folder, "--report"]
    out = subprocess.run(command, capture_output=True, text=True)
    for line in out.stdout.splitlines():
        if line.startswith("report "):
            return dict(item.split("=", 1) for item in line.split()[1:])
    sys.stderr.write(out.stdout + out.stderr)
    raise SystemExit("versus.py: %s gave no report" % program)


def wall_cpu(value):
    wall, cpu = value.split("/")
    return float(wall), (None if cpu == "-" else float(cpu))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--pairs", type=int, default=3)
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--boxes", type=int, nargs=3, default=[40, 20, 80])
    parser.add_argument("--ghz", type=float, default=10.0)
    parser.add_argument("--folder")
    args = parser.parse_args()
    folder = args.folder or tempfile.mkdtemp(prefix="quenvar-versus-")
    reports = {"old": [], "new": []}
    for pair in range(args.pairs):
        for which, program in (("old", args.old), ("new", args.new)):
            reports[which].append(run(program, args, os.path.join(folder, which)))
            print("pair %d: %s done" % (pair + 1, which), file=sys.stderr, flush=True)

    phases = [k for k in reports["old"][0] if "/" in reports["old"][0][k]]
    print("%d x %d x %d boxes, %g GHz, %d threads, %d interleaved pairs (medians)"
          % (*args.boxes, args.ghz, args.threads, args.pairs))
    print("%-18s %10s %7s %10s %7s %12s" % ("phase", "before s", "cores", "after s", "cores",
                                          "after/before"))
    for phase in phases:
        row = {}
        for which in ("old", "new"):
            values = [wall_cpu(r[phase]) for r in reports[which]]
            walls = [w for w, _ in values]
            cores = [c / w for w, c in values if c is not None and w > 0]
            row[which] = (statistics.median(walls), statistics.median(cores) if cores else None)
        ratios = [wall_cpu(n[phase])[0] / wall_cpu(o[phase])[0]
                  for o, n in zip(reports["old"], reports["new"]) if wall_cpu(o[phase])[0] > 0]

        def cores(c):
            return "%7.2f" % c if c is not None else "%7s" % "-"

        print("%-18s %10.2f %s %10.2f %s %12.2f" % (phase.replace("_", " "), row["old"][0],
                                                   cores(row["old"][1]), row["new"][0],
                                                   cores(row["new"][1]),
                                                   statistics.median(ratios) if ratios else 0))
    print("\n%-18s %10s %10s" % ("", "before", "after"))
    for key, name in (("product_GBs", "product GB/s"), ("triad_GBs", "triad GB/s"),
                      ("peak_GB", "peak GB")):
        print("%-18s %10.2f %10.2f" % (name, statistics.median(float(r[key]) for r in reports["old"]),
                                       statistics.median(float(r[key]) for r in reports["new"])))
    ratio = {w: statistics.median(float(r["product_GBs"]) / float(r["triad_GBs"])
                                  for r in reports[w]) for w in reports}
    print("%-18s %10.2f %10.2f" % ("product / triad", ratio["old"], ratio["new"]))


if __name__ == "__main__":
    main()
