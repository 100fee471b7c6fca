#!/usr/bin/python3
"""Compares two folders file by file: the same relative names, the same bytes;
a MAT file is compared by what it holds when read back, since its header
records when it was written.

    compare_trees.py EXPECTED ACTUAL [NAME_TO_SKIP ...]

Prints each difference and exits 1 when there is one.
"""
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
