#!/usr/bin/env python3
"""The internal solver against quenvar-mumps on 1, 2 and 4 ranks, side by side.

For each model (a straight WR-90 guide from make_waveguide.py and an E-plane
step with singular nodes from make_discontinuity.py, at the sizes asked for)
runs the same data set once with the internal solver (the generator's
diagonally scaled QMR on --threads threads) and once per rank count through
quenvar-mumps, and prints one table: the wall time of the whole run, the
solve (the internal solver, or the external command from the program's
start of it to its end), the exchange (the program writing the three binary
files and reading Vector_x.dat, timed from its console lines as they arrive,
plus quenvar-mumps reading the binary files and writing Vector_x.dat, from
its info_solver.dat), MUMPS's own analysis, factorization and solve, the
peak resident memory of the program (VmHWM, polled) and of the ranks (their
own report: the largest and the sum), and the answers' difference from the
internal solver's: the largest |S_mumps - S_internal| over S11 and S21 (the
graph files hold six digits) and ||x_mumps - x_internal|| / ||x_internal||
(vector_Xo.dat against Vector_x.dat, both with every digit). A second table
splits each external run's time: writing, MPI start, reading, analysis,
factorization, solve, writing x, reading x.

  mumps_versus.py [--sizes 50k 200k] [--models wr90 step] [--ranks 1 2 4]
                  [--threads 4] [--openblas-ranks 1 2 4] [--openblas DIR]
                  [--build DIR] [--folder DIR] [--mpirun ARGS] [--keep]

MUMPS spends its factorization in dense BLAS kernels: Debian's default
libblas3 is the reference BLAS, several times slower than OpenBLAS:
--openblas-ranks runs those rank counts once more on OpenBLAS (from
--openblas, by LD_LIBRARY_PATH; quenvar-mumps runs one thread a rank unless
OPENBLAS_NUM_THREADS is set).

As root, mpirun needs OMPI_ALLOW_RUN_AS_ROOT=1 and
OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 (the script sets them when it runs as root).
All runs of one model go one after another in the same folder tree; on a
shared machine the times are noisy, so compare the rows of one table.
"""
import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))

# Generator arguments per model and size (about that many unknowns).
MODELS = {
    ("wr90", "50k"): ("make_waveguide.py", ["--boxes", "10", "5", "40"], "waveguide"),
    ("wr90", "200k"): ("make_waveguide.py", ["--boxes", "16", "8", "64"], "waveguide"),
    ("wr90", "400k"): ("make_waveguide.py", ["--boxes", "20", "10", "80"], "waveguide"),
    ("step", "50k"): ("make_discontinuity.py", ["--kind", "step", "--cells", "16", "--singular", "2"], "guide"),
    ("step", "200k"): ("make_discontinuity.py", ["--kind", "step", "--cells", "32", "--singular", "2"], "guide"),
    ("step", "400k"): ("make_discontinuity.py", ["--kind", "step", "--cells", "44", "--singular", "2"], "guide"),
}
SOLVER = re.compile(r"LinearSolver (\w+) = (\w+)\(([^)]*)\)")
SWEEP = re.compile(r"Sweep\(([\d.]+), ([\d.]+),")


class Run:
    def __init__(self):
        self.wall = 0.0
        self.lines = []      # (seconds since the start, line)
        self.err = ""
        self.status = None
        self.peak_mb = 0.0   # the program's VmHWM
        self.folder = None


def vm_hwm_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return None


def run_program(quenvar, folder, name, env):
    """Runs quenvar in the folder, timestamping its console lines."""
    run = Run()
    run.folder = folder
    start = time.monotonic()
    err_path = os.path.join(folder, "stderr.txt")
    with open(err_path, "w") as err:
        p = subprocess.Popen([quenvar, name], cwd=folder, stdout=subprocess.PIPE, stderr=err,
                             text=True, bufsize=1, env=env)
        done = threading.Event()

        def poll():
            while not done.is_set():
                v = vm_hwm_mb(p.pid)
                if v is not None:
                    run.peak_mb = max(run.peak_mb, v)
                done.wait(0.05)

        poller = threading.Thread(target=poll)
        poller.start()
        for line in p.stdout:
            run.lines.append((time.monotonic() - start, line.rstrip("\n")))
        p.wait()
        done.set()
        poller.join()
    run.wall = time.monotonic() - start
    run.status = p.returncode
    run.err = open(err_path).read()
    return run


def stamp(run, text, after=0.0):
    """The time of the first console line starting with text, at or after `after`."""
    for t, line in run.lines:
        if t >= after and line.startswith(text):
            return t
    return None


def span(run, first, last):
    a = stamp(run, first)
    if a is None:
        return None
    b = stamp(run, last, a)
    return None if b is None else b - a


def graph(folder, name):
    rows = []
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return rows
    for line in open(path):
        if line.strip() and not line.startswith("#"):
            v = [float(w) for w in line.split()]
            rows.append(complex(v[2] * math.cos(v[3]), v[2] * math.sin(v[3])))
    return rows


def read_binary_vector(path):
    data = open(path, "rb").read()
    values = struct.unpack("<%dd" % (len(data) // 8), data)
    return [complex(values[2 * k], values[2 * k + 1]) for k in range(len(values) // 2)]


def read_text_vector(path):
    words = open(path).read().split()
    return [complex(float(words[2 * k]), float(words[2 * k + 1])) for k in range(len(words) // 2)]


def relative_difference(x, y):
    if not x or len(x) != len(y):
        return None
    num = sum(abs(a - b) ** 2 for a, b in zip(x, y))
    den = sum(abs(a) ** 2 for a in x)
    return math.sqrt(num / den) if den else None


def info_of(run):
    """The figures of quenvar-mumps's report, as quenvar echoed it."""
    out = {"ranks": []}
    for _, line in run.lines:
        m = re.match(r"Rank (\d+) on \S+ factorization ([\d.]+) s, (\d+) MB used by MUMPS, peak resident (\d+) MB", line)
        if m:
            out["ranks"].append((float(m.group(2)), int(m.group(3)), int(m.group(4))))
        m = re.match(r"Times: reading ([\d.]+) s, analysis ([\d.]+) s, factorization ([\d.]+) s, solve ([\d.]+) s"
                     r"(?:, writing the solution ([\d.]+) s)?", line)
        if m:
            out["times"] = [float(g) if g else 0.0 for g in m.groups()]
        m = re.match(r"Ordering: (\S+)", line)
        if m:
            out["ordering"] = m.group(1)
    return out


def prepare(base, folder, name, external_command):
    shutil.copytree(base, folder)
    path = os.path.join(folder, name + "-5.dat")
    text = open(path).read()
    if external_command:
        text = SOLVER.sub(r"LinearSolver \1 = External_solver(1, 1, 0.1)", text, count=1)
        with open(os.path.join(folder, name + "-4.dat"), "w") as f:
            f.write(external_command + "\n")
    open(path, "w").write(text)
    if not external_command:
        # The internal solve also writes its solution with every digit.
        main = os.path.join(folder, name + ".dat")
        text = open(main).read()
        at = text.index("ProblemType = Build;")
        open(main, "w").write(text[:at] + "ProblemType = FSWRIF;\n" + text[at:])


def unknowns(run):
    m = re.search(r"Linear system: (\d+) equations", run.err)
    return int(m.group(1)) if m else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", nargs="+", default=["50k", "200k"], choices=["50k", "200k", "400k"])
    parser.add_argument("--models", nargs="+", default=["wr90", "step"], choices=["wr90", "step"])
    parser.add_argument("--ranks", nargs="*", type=int, default=[1, 2, 4],
                        help="rank counts to run with the system's BLAS")
    parser.add_argument("--threads", type=int, default=4, help="threads of the internal solver")
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--folder")
    parser.add_argument("--mpirun", default="mpirun --oversubscribe --bind-to none",
                        help="the launcher and its options before -np")
    parser.add_argument("--openblas-ranks", nargs="*", type=int, default=[],
                        help="rank counts to run also with OpenBLAS from --openblas")
    parser.add_argument("--openblas", default="/usr/lib/x86_64-linux-gnu/openblas-pthread",
                        help="folder of OpenBLAS's libblas.so.3 and liblapack.so.3 (Debian: libopenblas0-pthread)")
    parser.add_argument("--keep", action="store_true", help="keep the folders")
    args = parser.parse_args()
    quenvar = os.path.join(args.build, "quenvar")
    mumps = os.path.join(args.build, "quenvar-mumps")
    for program in (quenvar, mumps):
        if not os.access(program, os.X_OK):
            raise SystemExit("mumps_versus.py: %s is not built" % program)
    if os.geteuid() == 0:
        os.environ.setdefault("OMPI_ALLOW_RUN_AS_ROOT", "1")
        os.environ.setdefault("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1")
    top = args.folder or tempfile.mkdtemp(prefix="quenvar-mumps-versus-")
    os.makedirs(top, exist_ok=True)

    rows, splits = [], []
    for size in args.sizes:
        for model in args.models:
            script, gen_args, name = MODELS[(model, size)]
            base = os.path.join(top, "%s-%s" % (model, size), "data")
            if os.path.exists(os.path.dirname(base)):
                shutil.rmtree(os.path.dirname(base))
            subprocess.run([sys.executable, os.path.join(SOURCE, "examples", script), *gen_args,
                            "--threads", str(args.threads), base], check=True, stdout=subprocess.DEVNULL)
            # One frequency: every step of a sweep costs the same again.
            main_file = os.path.join(base, name + ".dat")
            text = open(main_file).read()
            open(main_file, "w").write(SWEEP.sub(r"Sweep(\1, \1,", text, count=1))
            routes = [("internal", None, None)]
            for blas, ranks in (("reference", args.ranks), ("openblas", args.openblas_ranks)):
                tag = "" if blas == "reference" else " ob"
                routes += [("mumps x%d%s" % (r, tag), "%s -np %d %s" % (args.mpirun, r, mumps), blas)
                           for r in ranks]
            results = {}
            for route, command, blas in routes:
                folder = os.path.join(os.path.dirname(base), route.replace(" ", ""))
                prepare(base, folder, name, command)
                print("%s %s: %s..." % (model, size, route), file=sys.stderr, flush=True)
                env = dict(os.environ)
                if blas == "openblas":
                    # quenvar-mumps runs one BLAS thread a rank of itself:
                    # the ranks are the parallelism.
                    env["LD_LIBRARY_PATH"] = args.openblas + os.pathsep + env.get("LD_LIBRARY_PATH", "")
                results[route] = run_program(quenvar, folder, name, env)
                if results[route].status != 0:
                    sys.stderr.write(results[route].err[-2000:])
            ref = results["internal"]
            s_ref = graph(ref.folder, "S11.dat") + graph(ref.folder, "S12.dat")
            x_ref_path = os.path.join(ref.folder, "vector_Xo.dat")
            x_ref = read_binary_vector(x_ref_path) if os.path.exists(x_ref_path) else []
            for route, command, _ in routes:
                run = results[route]
                s = graph(run.folder, "S11.dat") + graph(run.folder, "S12.dat")
                ds = max((abs(a - b) for a, b in zip(s, s_ref)), default=None) if len(s) == len(s_ref) else None
                row = {"model": "%s %s" % (model, size), "unknowns": unknowns(run), "route": route,
                       "status": run.status, "wall": run.wall, "peak": run.peak_mb, "ds": ds}
                if command is None:
                    row["solve"] = span(run, "Solving linear system...", "Solver finished.")
                    iterations = [l for _, l in run.lines if "iteration" in l.lower()]
                    row["note"] = iterations[-1].strip()[:40] if iterations else ""
                else:
                    info = info_of(run)
                    write = span(run, "Writing sparse matrix in file...", "QUENVAR finish, solving")
                    t_run = stamp(run, "QUENVAR finish, solving")
                    t_read = stamp(run, "Reading dense vector from file...")
                    read = span(run, "Reading dense vector from file...", "Done.")
                    command_time = (t_read - t_run) if t_run is not None and t_read is not None else None
                    row["solve"] = command_time
                    times = info.get("times", [0.0] * 5)
                    if info["ranks"]:
                        row["ranks_max"] = max(r[2] for r in info["ranks"])
                        row["ranks_sum"] = sum(r[2] for r in info["ranks"])
                    row["mumps"] = times[1] + times[2] + times[3]
                    if write is not None and read is not None:
                        row["exchange"] = write + read + times[0] + times[4]
                    row["note"] = info.get("ordering", "")
                    x_path = os.path.join(run.folder, "Vector_x.dat")
                    if os.path.exists(x_path) and x_ref:
                        row["dx"] = relative_difference(x_ref, read_text_vector(x_path))
                    if write is not None and command_time is not None and read is not None:
                        started = command_time - sum(times)
                        splits.append((row["model"], route, write, started, times[0], times[1], times[2],
                                       times[3], times[4], read))
                rows.append(row)
            if not args.keep:
                shutil.rmtree(os.path.dirname(base))

    def f(v, fmt):
        return "-" if v is None else fmt % v

    print("one frequency; internal: QMR with diagonal scaling on %d threads; mumps xN: quenvar-mumps on N ranks"
          " (ob: on OpenBLAS, one thread a rank, else the system's BLAS)" % args.threads)
    print("%-10s %8s %-10s %4s %8s %8s %8s %8s %9s %13s %9s %9s  %s" % (
        "model", "unknowns", "route", "exit", "wall s", "solve s", "exch s", "mumps s", "prog MB",
        "ranks MB max/sum", "max|dS|", "|dx|/|x|", "note"))
    for r in rows:
        ranks = "-" if "ranks_max" not in r else "%d/%d" % (r["ranks_max"], r["ranks_sum"])
        print("%-10s %8s %-10s %4s %8s %8s %8s %8s %9s %13s %9s %9s  %s" % (
            r["model"], f(r["unknowns"], "%d"), r["route"], r["status"], f(r["wall"], "%.1f"),
            f(r.get("solve"), "%.1f"), f(r.get("exchange"), "%.2f"), f(r.get("mumps"), "%.1f"),
            f(r["peak"], "%.0f"), ranks, f(r["ds"], "%.1e"), f(r.get("dx"), "%.1e"), r.get("note", "")))
    print()
    print("Where the external solve's time goes (seconds): the program writing the three files, MPI")
    print("start and end, quenvar-mumps reading them, analysis, factorization, solve, writing")
    print("Vector_x.dat, the program reading it; exchange share = the four file steps over the whole")
    print("%-10s %-10s %7s %7s %7s %7s %7s %7s %7s %7s %9s" % (
        "model", "route", "write", "mpi", "read", "anal.", "factor", "solve", "write x", "read x", "exchange"))
    for m, route, write, started, read_bin, analysis, factor, solve, write_x, read_x in splits:
        total = write + started + read_bin + analysis + factor + solve + write_x + read_x
        exchange = write + read_bin + write_x + read_x
        print("%-10s %-10s %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %8.0f%%" % (
            m, route, write, started, read_bin, analysis, factor, solve, write_x, read_x,
            100.0 * exchange / total if total else 0.0))
    if args.keep:
        print("\nfolders kept in %s" % top)
    elif not args.folder:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
