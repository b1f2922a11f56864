#!/usr/bin/env python3
"""Records what the program writes for a corpus of data sets, and compares
two recordings file by file.

    corpus.py record BINARY FOLDER [PREFIX]  run every case (or those whose
                                             name starts with PREFIX), keep
                                             its files
    corpus.py compare FOLDER FOLDER         list every file that differs

A case is a data set (a shipped example, a generator's output with common
options, a committed data set, a gmsh model, an example run of the language
reference) run in a folder of its own. The reference's cases ("lang-...")
are its data sets made as tests/app/LanguageReferenceTest.cpp makes them
(the table's generators and the worked examples run in a copy of examples/
whose ../build/quenvar is BINARY), each plain ("lang-<base>"), as one
block edits it ("lang-<base>-<n>", the n-th block of that data set) or as
the blocks of one run name edit it ("lang-run-<name>"). Its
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
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(SOURCE, "examples")
DATA = os.path.join(SOURCE, "tests", "data")
GMSH = os.path.join(EXAMPLES, "gmsh")
LANGUAGE = os.path.join(SOURCE, "docs", "LANGUAGE.md")
# Debian's own python3 has the gmsh module (python3-gmsh).
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def generator(script, *args):
    return [PYTHON, os.path.join(EXAMPLES, script)] + list(args)


# Each case: name -> how its folder is made; every problem in it runs. A
# maker is a command list run with the folder as its last argument, a folder
# to copy, or the files themselves (name -> text). With a scratch folder,
# the language reference's cases are made there with the binary.
def cases(binary=None, scratch=None):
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
    ref = os.path.join(GMSH, "eplane_models.py")
    for model in ("bend-mitred", "bend-square", "open-end", "coax-square-half", "straight"):
        c["eplane-" + model] = [PYTHON, ref, "--freq", "10", "--lc", "3", model]
    if scratch:
        c.update(language_cases(binary, scratch))
    return c


# The language reference's data sets, read and edited as the C++ test does:
# files are text split at "\n", a fence is a line starting with ```.
def read(path):
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        return f.read()


def write(path, text):
    with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
        f.write(text)


def lines(text):
    found = text.split("\n")
    return found[:-1] if found[-1] == "" else found


def joined(found):
    return "".join(line + "\n" for line in found)


def trimmed(line):
    return line.strip(" \t")


def fenced_blocks(document):
    blocks, inside = [], False
    for line in lines(document):
        if line.startswith("```"):
            inside = not inside
            if inside:
                blocks.append((line[3:].split(), []))
        elif inside:
            blocks[-1][1].append(line)
    return blocks


def split_at(text, mark):
    """(before, after) the first mark; both the whole text without one."""
    return tuple(text.split(mark, 1)) if mark in text else (text, text)


def problem_of(file):
    """The problem name of a data file: "coax" of coax.dat and coax-6.dat."""
    stem = file[:file.rfind(".dat")]
    m = re.fullmatch(r"(.*)-[0-9]*", stem)
    return m.group(1) if m else stem


def reference_examples(blocks):
    """The ```quenvar blocks: where they apply, how, and their lines."""
    found = []
    for info, body in blocks:
        if not info or info[0] != "quenvar":
            continue
        e = {"anchor": "", "drop": "", "rename": None, "run": ""}
        e["base"], e["file"] = split_at(info[1], "/")
        for word in info[2:]:
            value = word[word.find("=") + 1:]
            if word == "end":
                e["anchor"] = "end"
            elif word.startswith("before="):
                e["anchor"] = value
            elif word.startswith("drop="):
                e["drop"] = value
            elif word.startswith("run="):
                e["run"] = value
            elif word.startswith("rename="):
                e["rename"] = split_at(value, ":")
            else:
                sys.exit("unknown word %s in the block of %s" % (word, info[1]))
        e["lines"] = [line for line in body if trimmed(line)]
        found.append(e)
    return found


def apply(e, files):
    """The block's file with its lines dropped, renamed, then the block's
    lines that are not already statements of it added at its anchor."""
    where = e["base"] + "/" + e["file"]
    if e["file"] not in files:
        sys.exit("%s: no such data file" % where)
    kept = []
    for line in lines(files[e["file"]]):
        if e["drop"] and e["drop"] in line:
            continue
        if e["rename"] and line.startswith(e["rename"][0]):
            line = e["rename"][1] + line[len(e["rename"][0]):]
        kept.append(line)
    # A statement may end in a comment.
    present = {trimmed(re.split(r"//|/\*", line, 1)[0]) for line in kept}
    added = [line for line in e["lines"] if trimmed(line) not in present]
    if added and not e["anchor"]:
        sys.exit("%s has no line '%s'" % (where, added[0]))
    if e["anchor"] == "end":
        kept += added
    elif added:
        at = next((i for i, line in enumerate(kept) if line.startswith(e["anchor"])), None)
        if at is None:
            sys.exit("%s has no line starting with %s" % (where, e["anchor"]))
        kept[at:at] = added
    files[e["file"]] = joined(kept)


def data_files(folder, problem):
    return {f: read(os.path.join(folder, f)) for f in sorted(os.listdir(folder))
            if os.path.isfile(os.path.join(folder, f)) and len(f) > 4 and f.endswith(".dat")
            and problem_of(f) == problem}


def make_reference(binary, root):
    """A copy of examples/ in root whose ../build/quenvar is the binary, with
    the table's generator commands, the worked examples' scripts and their
    shell commands run in it; returns the copy."""
    os.makedirs(os.path.join(root, "build"))
    os.symlink(binary, os.path.join(root, "build", "quenvar"))
    copy = os.path.join(root, "examples")
    os.makedirs(copy)
    for f in os.listdir(EXAMPLES):
        if os.path.isfile(os.path.join(EXAMPLES, f)):
            shutil.copyfile(os.path.join(EXAMPLES, f), os.path.join(copy, f))
    document = read(LANGUAGE)
    commands = []
    for line in lines(document):
        if line.startswith("| `") and "| `python3 " in line:
            begin = line.find("| `python3 ") + 3
            commands.append(line[begin:line.find("`", begin)])
    blocks = fenced_blocks(document)
    for info, body in blocks:
        if len(info) == 2 and info[0] == "python":
            write(os.path.join(copy, info[1]), joined(body))
    commands += [line for info, body in blocks if info == ["sh"] for line in body if line]
    # The commands' python3 is the one of the generators.
    env = dict(os.environ, PATH=os.path.dirname(PYTHON) + os.pathsep + os.environ.get("PATH", ""))
    for command in commands:
        made = subprocess.run("{\n%s\n}" % command, shell=True, cwd=copy, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        log = made.stdout.decode(errors="replace")
        if made.returncode != 0 or "error" in log:
            sys.exit("the reference's command failed: %s\n%s" % (command, log))
    return copy


def language_cases(binary, root):
    """The reference's data sets, each plain, and each run of its blocks: a
    block without a run name is a run of its own, the blocks of one run
    name and data set share one. An edit that changes nothing is the plain
    data set."""
    copy = make_reference(os.path.abspath(binary), root)
    shipped = ("waveguide", "demo")

    def folder(base):
        return copy if base in shipped else os.path.join(copy, base)

    c = {}
    made = sorted(f for f in os.listdir(copy) if os.path.isdir(os.path.join(copy, f)))
    for base in shipped + tuple(made):
        found = [base] if base in shipped else problems(folder(base))
        if len(found) != 1:
            sys.exit("%s: one problem expected, found %s" % (base, found))
        c["lang-" + base] = data_files(folder(base), found[0])
    runs, seen = {}, {}
    for e in reference_examples(fenced_blocks(read(LANGUAGE))):
        seen[e["base"]] = seen.get(e["base"], 0) + 1
        if e["run"]:
            runs.setdefault((e["base"], "run=" + e["run"]), ("lang-run-" + e["run"], []))[1].append(e)
        else:
            runs[(e["base"], len(runs))] = ("lang-%s-%d" % (e["base"], seen[e["base"]]), [e])
    for (base, _), (name, blocks) in runs.items():
        if base not in shipped and base not in made:
            sys.exit("%s: the reference makes no such data set" % base)
        files = data_files(folder(base), problem_of(blocks[0]["file"]))
        original = dict(files)
        for e in blocks:
            apply(e, files)
        if files != original:
            c[name if name not in c else name + "-" + base] = files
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


def record(binary, out, prefix=""):
    binary = os.path.abspath(binary)
    os.makedirs(out, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="quenvar-reference-")
    try:
        # The reference's data sets are made only when a "lang-" name is asked for.
        wanted = "lang-".startswith(prefix) or prefix.startswith("lang-")
        every = cases(binary, scratch if wanted else None)
        for name, maker in every.items():
            if name.startswith(prefix):
                record_case(binary, os.path.join(out, name), maker)
                print(name, flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def record_case(binary, folder, maker):
    name = os.path.basename(folder)
    shutil.rmtree(folder, ignore_errors=True)
    if isinstance(maker, str):
        # The gmsh model makers of examples/gmsh run as cases of their own.
        shutil.copytree(maker, folder, ignore=shutil.ignore_patterns("*.py", "README*", "gmsh"))
    elif isinstance(maker, dict):
        os.makedirs(folder)
        for f, text in maker.items():
            write(os.path.join(folder, f), text)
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
    if len(sys.argv) in (4, 5) and sys.argv[1] == "record":
        record(*sys.argv[2:])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
