#!/usr/bin/env python3
"""examples/gmsh/run_quenvar.py passes the program's console on while the
program runs: each line reaches quenvar.log and the script's standard output,
and each line of standard error quenvar.err and the script's standard error
after the folder's name, before the program writes the next. A stand-in for the program prints a progress line and a line of
standard error, then waits until both are in the logs and the test has read
the progress line from the script's standard output; only then does it print
its report and end. A script that holds the lines until the program ends
makes the stand-in give up after a few seconds and exit 3."""

import json
import os
import stat
import subprocess
import sys
import tempfile
import textwrap

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "gmsh",
                      "run_quenvar.py")
PROGRESS = "it = 1000   res = 0.0123"
NOTE = "Linear system: 120 equations."

STAND_IN = textwrap.dedent('''\
    import os, sys, time
    print("Solving linear system...")
    print(%(progress)r, flush=True)
    print(%(note)r, file=sys.stderr, flush=True)
    def holds(path, text):
        return os.path.exists(path) and text in open(path).read()
    end = time.time() + 5
    while not (holds("quenvar.log", %(progress)r) and holds("quenvar.err", %(note)r)
               and os.path.exists("seen")):
        if time.time() > end:
            print("error: the lines printed were not passed on while the program ran",
                  file=sys.stderr, flush=True)
            sys.exit(3)
        time.sleep(0.02)
    print("Frequency : 1e+10")
    print("Reflection  (0): (-20 dB) 0.1  0.5")
    print("Transmision (1): (-0.04 dB) 0.99  -1")
    ''') % {"progress": PROGRESS, "note": NOTE}


def main():
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "model.json"), "w") as f:
            json.dump({"name": "guide", "model": "straight", "lc_mm": 3}, f)
        program = os.path.join(folder, "stand_in")
        with open(program, "w") as f:
            f.write("#!%s\n%s" % (sys.executable, STAND_IN))
        os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
        run = subprocess.Popen([sys.executable, SCRIPT, folder, "--quenvar", program],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        console = []
        for line in run.stdout:
            console.append(line)
            if line.strip() == PROGRESS:
                open(os.path.join(folder, "seen"), "w").close()
        code = run.wait()
        failures = []
        if code != 0:
            failures.append("run_quenvar.py exited with %d" % code)
        if PROGRESS + "\n" not in console:
            failures.append("the progress line is not on standard output")
        if "%s: %s\n" % (folder, NOTE) not in console:
            failures.append("the line of standard error is not passed on after the folder's name")
        with open(os.path.join(folder, "quenvar_results.txt")) as f:
            results = f.read()
        if "\n10 0.100000 28.648 0.990000 -57.296 " not in results:
            failures.append("quenvar_results.txt lacks the report:\n" + results)
    for failure in failures:
        print(failure)
    if failures:
        print("console of run_quenvar.py:\n" + "".join(console))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
