#!/usr/bin/env python3
"""Fails when a file that git tracks still holds a merge's conflict markers.

    python3 conflict_markers.py SOURCE_DIR

A marker is a line that begins with seven '<' or seven '>' and a space (the
lines git writes around a conflict, followed by the side's name), or a line of
seven '=' (or the base marker of seven '|') between such an opening line and
its closing line; a row of '=' elsewhere (a Markdown heading underline) is
not one. Files with a NUL byte are taken as binary and skipped. Every marker
is named by its file and line. The check is skipped (exit status 77) where
git is missing or SOURCE_DIR is not a git checkout.
"""

import os
import shutil
import subprocess
import sys

SKIP = 77
OPEN, CLOSE = b"<" * 7 + b" ", b">" * 7 + b" "
MIDDLE, BASE = b"=" * 7, b"|" * 7


def markers(data):
    """(line number, text) of every conflict marker in the bytes of a file."""
    found = []
    inside = False
    for number, line in enumerate(data.split(b"\n"), 1):
        line = line.rstrip(b"\r")
        if line.startswith(OPEN):
            inside = True
            found.append((number, line))
        elif line.startswith(CLOSE):
            inside = False
            found.append((number, line))
        elif inside and (line == MIDDLE or line.startswith(BASE)):
            found.append((number, line))
    return found


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    found = shutil.which("git")
    if found is None:
        print("git not found: the check of conflict markers is skipped")
        return SKIP
    # Reading a checkout owned by another user (a CI container's) is safe here:
    # nothing of it is run.
    git = [found, "-c", "safe.directory=*"]
    inside = subprocess.run(git + ["-C", source, "rev-parse", "--is-inside-work-tree"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if inside.returncode != 0 or inside.stdout.strip() != b"true":
        print("%s is not a git checkout: the check of conflict markers is skipped" % source)
        return SKIP
    # The files under SOURCE_DIR, named from it.
    listed = subprocess.run(git + ["-C", source, "ls-files", "-z"], stdout=subprocess.PIPE, check=True).stdout
    paths = [p.decode("utf-8", "replace") for p in listed.split(b"\0") if p]
    bad = 0
    for path in paths:
        full = os.path.join(source, path)
        # A file deleted in the working tree, a submodule or a link to a folder.
        if os.path.islink(full) or not os.path.isfile(full):
            continue
        with open(full, "rb") as f:
            data = f.read()
        if b"\0" in data:
            continue
        for number, line in markers(data):
            print("%s:%d: conflict marker: %s" % (path, number, line.decode("utf-8", "replace")))
            bad += 1
    print("%d tracked files read, %d conflict markers" % (len(paths), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
