#!/usr/bin/python3
"""Compares two folders file by file: the same relative names, the same bytes;
a MAT file is compared by what it holds when read back, since its header
records when it was written.

    compare_trees.py EXPECTED ACTUAL [NAME_TO_SKIP ...]

Prints each difference and exits 1 when there is one.
"""
import os
import sys

import numpy as np
from scipy.io import loadmat


def files_below(root, skip):
    found = set()
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in skip]
        for name in files:
            if name not in skip:
                found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def same_value(a, b):
    if isinstance(a, dict) or isinstance(b, dict):
        return (isinstance(a, dict) and isinstance(b, dict) and list(a) == list(b)
                and all(same_value(a[k], b[k]) for k in a))
    if isinstance(a, np.ndarray) or isinstance(b, np.ndarray):
        a, b = np.asarray(a), np.asarray(b)
        if a.dtype != b.dtype or a.shape != b.shape:
            return False
        if a.dtype == object:
            return all(same_value(x, y) for x, y in zip(a.flat, b.flat))
        return bool(np.array_equal(a, b, equal_nan=a.dtype.kind in "fc"))
    if isinstance(a, float) and isinstance(b, float) and a != a and b != b:
        return True
    return type(a) is type(b) and a == b


def same_mat(a, b):
    first = loadmat(a, simplify_cells=True)
    second = loadmat(b, simplify_cells=True)
    strip = lambda m: {k: v for k, v in m.items() if not k.startswith("__")}
    return same_value(strip(first), strip(second))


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
