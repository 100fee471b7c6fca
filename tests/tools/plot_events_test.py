#!/usr/bin/python3
"""scripts/plot-events draws both kinds of MAT file and refuses anything else.

    plot_events_test.py SOURCE_DIR SCRATCH BRAINVISION_MAT ASC_MAT
"""
import os
import subprocess
import sys

import numpy as np
from matplotlib.image import imread
from scipy.io import savemat

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def run(script, *arguments):
    return subprocess.run([script, *arguments], capture_output=True, text=True)


def picture_checks(png, what):
    check(os.path.isfile(png), f"{what}: no picture at {png}")
    if not os.path.isfile(png):
        return
    image = imread(png)
    height, width = image.shape[:2]
    check(width == 1200 and 400 <= height <= 4000, f"{what}: picture is {width} x {height}")
    rgb = (image[:, :, :3] * 255).astype(int).reshape(-1, 3)
    drawn = np.any(rgb < 250, axis=1).mean()
    # Axes and text are grey; only the markers, gaze lines and shading are in colour.
    coloured = (rgb.max(axis=1) - rgb.min(axis=1) > 60).mean()
    check(drawn > 0.02 and coloured > 0.002,
          f"{what}: picture looks blank ({drawn:.1%} drawn, {coloured:.2%} in colour)")


def main(argv):
    source, scratch, brainvision, asc = argv[1:5]
    script = os.path.join(source, "scripts", "plot-events")
    os.makedirs(scratch, exist_ok=True)

    # Raster at the default place, next to the MAT file; its path is printed.
    result = run(script, brainvision)
    expected = brainvision[:-4] + ".events.png"
    check(result.returncode == 0 and result.stdout.strip() == expected,
          f"raster: exit {result.returncode}, printed {result.stdout!r}, stderr {result.stderr!r}")
    picture_checks(expected, "raster")

    # Gaze, whole and windowed, to the place given.
    for name, extra in (("gaze.png", []), ("gaze-window.png", ["-w", "1:3"])):
        png = os.path.join(scratch, name)
        result = run(script, asc, "-o", png, *extra)
        check(result.returncode == 0 and result.stdout.strip() == png,
              f"gaze {extra}: exit {result.returncode}, printed {result.stdout!r}, stderr {result.stderr!r}")
        picture_checks(png, f"gaze {extra}")

    # Anything else: one line on standard error, a non-zero exit, no picture.
    text = os.path.join(scratch, "notes.mat")
    with open(text, "w") as f:
        f.write("not a MAT file\n")
    other = os.path.join(scratch, "other.mat")
    savemat(other, {"results": np.arange(3.0)})
    partial = os.path.join(scratch, "partial.mat")
    savemat(partial, {"EegAcq": {"Data": {}}})
    for path in (text, other, partial, os.path.join(scratch, "missing.mat")):
        png = os.path.join(scratch, "refused.png")
        result = run(script, path, "-o", png)
        lines = result.stderr.splitlines()
        check(result.returncode != 0 and len(lines) == 1 and lines[0].startswith("plot-events: ")
              and not os.path.exists(png),
              f"{os.path.basename(path)}: exit {result.returncode}, stderr {result.stderr!r}")

    print(f"{len(failures)} failed" if failures else "plots drawn and refusals checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
