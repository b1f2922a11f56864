#!/usr/bin/env python3
"""Records what the program writes for a corpus of data sets, and compares
two recordings file by file.

    corpus.py record BINARY FOLDER   run every case, keep its files
    corpus.py compare FOLDER FOLDER  list every file that differs

A case is a data set (a shipped example, a generator's output with common
options, a committed data set, a gmsh model) run in a folder of its own. Its
record is the folder after the run: the data files, the results file, the
graph files, and the run's standard output and standard error (as
"stdout.txt" and "stderr.txt", whole numbers of seconds masked). A refactor
that keeps every answer, message and file leaves two recordings equal.
"""
import os
import re
import shutil
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(SOURCE, "examples")
DATA = os.path.join(SOURCE, "tests", "data")
REFERENCE = os.path.join(SOURCE, "tests", "app", "reference")
# Debian's own python3 has the gmsh module (python3-gmsh).
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def generator(script, *args):
    return [PYTHON, os.path.join(EXAMPLES, script)] + list(args)


# Each case: name -> (how the folder is made, the problems to run in it).
# A maker is a command list run with the folder as its last argument, or a
# folder to copy.
def cases():
    c = {}

    def gen(name, script, *args):
        c[name] = generator(script, *args)

    c["examples"] = EXAMPLES
    for name in sorted(os.listdir(DATA)):
        c["data-" + name] = os.path.join(DATA, name)
    gen("wg-default", "make_waveguide.py")
    for order in ("1", "3", "4"):
        gen("wg-order" + order, "make_waveguide.py", "--order", order)
    for split in ("contact", "first-pair", "second-pair"):
        gen("wg-split-" + split, "make_waveguide.py", "--split", split)
    gen("wg-graded", "make_waveguide.py", "--grading", "1.5")
    gen("wg-threads", "make_waveguide.py", "--threads", "3", "--boxes", "6", "3", "10")
    gen("wg-reverse-wall", "make_waveguide.py", "--reverse-wall", "3")
    gen("coax-default", "make_coax.py")
    gen("coax-order3", "make_coax.py", "--order", "3")
    gen("coax-curved", "make_coax.py", "--curved")
    for model in ("contact", "half", "quarter", "sector"):
        gen("coax-" + model, "make_coax.py", "--model", model)
    gen("coax-twist", "make_coax.py", "--twist")
    gen("coax-symmetric", "make_coax.py", "--symmetric", "--model", "half")
    gen("coax-jitter", "make_coax.py", "--jitter", "7")
    gen("coax-rounded-cut", "make_coax.py", "--model", "contact", "--rounded-cut")
    gen("coax-turned", "make_coax.py", "--turn", "10")
    gen("coax-radii", "make_coax.py", "--inner", "0.001", "--outer", "0.0023", "--order", "3")
    gen("coax-eps", "make_coax.py", "--eps-r", "2.2", "--frequency", "3e9")
    for kind in ("step", "iris", "inductive", "hstep"):
        gen("disc-" + kind, "make_discontinuity.py", "--kind", kind, "--cells", "4" if kind != "iris" else "8")
    gen("disc-step-singular", "make_discontinuity.py", "--singular", "2.5")
    gen("disc-step-bicg", "make_discontinuity.py", "--solver", "bicg", "--order", "1")
    gen("gmsh-coax", "make_coax_gmsh.py", "--lc", "1.2")
    gen("gmsh-coax-pmc", "make_coax_gmsh.py", "--lc", "1.2", "--planes", "pmc")
    gen("gmsh-coax-master", "make_coax_gmsh.py", "--lc", "1.2", "--finer", "master", "--angle", "60")
    ref = os.path.join(REFERENCE, "eplane_models.py")
    for model in ("bend-mitred", "bend-square", "open-end", "coax-square-half", "straight"):
        c["eplane-" + model] = [PYTHON, ref, "--freq", "10", "--lc", "3", model]
    return c


def problems(folder):
    names = []
    for f in sorted(os.listdir(folder)):
        m = re.fullmatch(r"(.+?)(-\d+)?\.dat", f)
        if m and not m.group(2) and not f.startswith("S") and os.path.exists(os.path.join(folder, f)):
            names.append(m.group(1))
    return [n for n in names if not re.fullmatch(r"S\d\d", n)]


SECONDS = re.compile(rb"\d+ seconds")


def masked(data):
    return SECONDS.sub(b"N seconds", data)


def record(binary, out):
    binary = os.path.abspath(binary)
    os.makedirs(out, exist_ok=True)
    for name, maker in cases().items():
        folder = os.path.join(out, name)
        shutil.rmtree(folder, ignore_errors=True)
        if isinstance(maker, str):
            shutil.copytree(maker, folder, ignore=shutil.ignore_patterns("*.py", "README*"))
        else:
            os.makedirs(folder)
            made = subprocess.run(maker + [folder], capture_output=True)
            if made.returncode != 0:
                sys.exit("%s: the generator failed\n%s" % (name, made.stderr.decode()))
        for problem in problems(folder):
            run = subprocess.run([binary, problem], cwd=folder, capture_output=True, timeout=600)
            with open(os.path.join(folder, problem + ".stdout.txt"), "wb") as f:
                f.write(masked(run.stdout))
            with open(os.path.join(folder, problem + ".stderr.txt"), "wb") as f:
                f.write(masked(run.stderr) + b"exit status %d\n" % run.returncode)
        print(name, flush=True)


def files(root):
    found = set()
    for d, _, names in os.walk(root):
        for n in names:
            found.add(os.path.relpath(os.path.join(d, n), root))
    return found


def compare(a, b):
    fa, fb = files(a), files(b)
    differ = sorted(fa ^ fb)
    for f in sorted(fa & fb):
        with open(os.path.join(a, f), "rb") as x, open(os.path.join(b, f), "rb") as y:
            if x.read() != y.read():
                differ.append(f)
    for f in differ:
        print("differs:", f)
    print("%d files compared, %d differ" % (len(fa | fb), len(differ)))
    return 1 if differ else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "record":
        record(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
