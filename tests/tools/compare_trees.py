#!/usr/bin/python3
"""Compares two folders file by file: the same relative names, the same bytes;
a MAT file is compared by what it holds when read back, since its header
records when it was written, and an environment's record without what tells
when and from which list it ran, each folder's own path standing for itself.

    compare_trees.py EXPECTED ACTUAL [NAME_TO_SKIP ...]

Prints each difference and exits 1 when there is one.
"""
import json
import os
import subprocess
import sys


def files_below(root, skip):
    found = set()
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in skip]
        for name in files:
            if name not in skip:
                found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


MAT_DUMP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "matdump.py")


def mat_contents(path):
    """Every variable of a MAT file with its class, size and values, as the MAT tests read them back."""
    return subprocess.run([sys.executable, MAT_DUMP, path], check=True, capture_output=True).stdout


def same_mat(a, b):
    return mat_contents(a) == mat_contents(b)


def same_record(a, root_a, b, root_b):
    def content(path, root):
        with open(path, "rb") as f:
            record = json.loads(f.read().decode("utf-8").replace(os.path.abspath(root), "ROOT"))
        for key in ("started", "seconds", "list", "line", "run"):
            record.pop(key, None)
        return record
    return content(a, root_a) == content(b, root_b)


def main(argv):
    expected, actual, skip = argv[1], argv[2], set(argv[3:])
    left, right = files_below(expected, skip), files_below(actual, skip)
    problems = [f"only in {expected}: {n}" for n in sorted(left - right)]
    problems += [f"only in {actual}: {n}" for n in sorted(right - left)]
    for name in sorted(left & right):
        a, b = os.path.join(expected, name), os.path.join(actual, name)
        if name.endswith(".mat"):
            if not same_mat(a, b):
                problems.append(f"MAT contents differ: {name}")
        elif name.endswith(".summary.json"):
            if not same_record(a, expected, b, actual):
                problems.append(f"records differ: {name}")
        else:
            with open(a, "rb") as f, open(b, "rb") as g:
                if f.read() != g.read():
                    problems.append(f"bytes differ: {name}")
    for p in problems:
        print(p)
    print(f"compared {len(left & right)} files, {len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
