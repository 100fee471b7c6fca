#!/usr/bin/python3
"""scripts/plot-events draws both kinds of MAT file and refuses anything else.

    plot_events_test.py SOURCE_DIR SCRATCH BRAINVISION_MAT ASC_MAT

The eye-tracker MAT file may be "-": a small one with the layout fenwold
writes is then generated here.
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


def events_struct(rows):
    """An event struct of (code, first, last) rows, as the programs write it."""
    codes = np.array([[r[0] for r in rows]], dtype=np.uint16)
    times = np.array([[r[1] for r in rows], [r[2] for r in rows]], dtype=np.uint32)
    return {"value": codes, "time": times, "fseek": np.zeros((1, len(rows)), np.uint32)}


def char_rows(names, width):
    return np.array([n.ljust(width, "\0") for n in names])


def generated_asc(path):
    # Four seconds of a binocular recording at 500 Hz: a fixation, a saccade,
    # another fixation, a blink with missing gaze, and two triggers.
    n, rate = 2000, 500.0
    t = np.arange(n)
    x = np.where(t < 700, 400.0, 900.0) + np.where((t >= 600) & (t < 700), (t - 600) * 5.0, 0.0)
    y = np.where(t < 700, 300.0, 500.0)
    blink = (t >= 1400) & (t < 1500)
    raw = np.vstack([x, y, x + 3, y - 2, np.where(blink, -400.0, 0.0)])
    raw[0:4, blink] = -2000.0
    fix = [(1016, 1, 600), (1017, 1, 600), (1016, 701, 1400), (1017, 701, 1400)]
    sac = [(1018, 601, 700), (1019, 601, 700)]
    params = {"binaryFormat": np.uint16(2), "samplingRate": rate, "nbOfChannels": np.uint32(5),
              "nbOfSamples": np.uint32(n), "valNaN": -2000.0,
              "channelNames": char_rows(["eyeLx", "eyeLy", "eyeRx", "eyeRy", "blink"], 16)}
    def fixsacc(rows):
        s = events_struct(rows)
        s["startPos"] = np.zeros((2, len(rows)))
        s["endPos"] = np.zeros((2, len(rows)))
        return s
    savemat(path, {"EyetrackerAcq": {
        "AscHeader": {"screenWidth": np.uint16(1280), "screenHeight": np.uint16(1024)},
        "Data": {"Params": params, "raw": raw},
        "Events": {"EventTypes": {"trigger003": np.uint16(3), "trigger007": np.uint16(7)},
                   "FixationSaccadesLeft": fixsacc([r for r in fix + sac if r[0] in (1016, 1018)]),
                   "FixationSaccadesRight": fixsacc([r for r in fix + sac if r[0] in (1017, 1019)]),
                   "BlinksLeft": events_struct([(1020, 1401, 1500)]),
                   "Triggers": events_struct([(3, 650, 650), (7, 1600, 1600)])}}})


def run(script, *arguments):
    return subprocess.run([script, *arguments], capture_output=True, text=True)


def picture_checks(png, what):
    check(os.path.isfile(png), f"{what}: no picture at {png}")
    if not os.path.isfile(png):
        return
    image = imread(png)
    height, width = image.shape[:2]
    check(width == 1200 and 400 <= height <= 4000, f"{what}: picture is {width} x {height}")
    rgb = (image[:, :, :3] * 255).astype(np.uint8).reshape(-1, 3)
    drawn = np.any(rgb < 250, axis=1).mean()
    colours = len(np.unique(rgb, axis=0))
    # Axes, text, markers and shading cover a few percent of the picture in many colours.
    check(drawn > 0.02 and colours > 50, f"{what}: picture looks blank ({drawn:.1%} drawn, {colours} colours)")


def main(argv):
    source, scratch, brainvision, asc = argv[1:5]
    script = os.path.join(source, "scripts", "plot-events")
    os.makedirs(scratch, exist_ok=True)
    if asc == "-":
        asc = os.path.join(scratch, "generated.asc.mat")
        generated_asc(asc)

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
