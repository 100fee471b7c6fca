#!/usr/bin/env python3
"""The Python module's ASC read against the MAT round trip it replaces, on a generated one-hour
binocular 1000 Hz ASC file (make_asc, as the floor benchmark makes it):

  A  ombrix.read_asc(path, pupil=True, false_blink_ms=100)
  B  loading the MAT file that fenwold -p -f 100 wrote, with scipy.io.loadmat
  C  fenwold -p -f 100 itself (the conversion, in its own process)

B + C is the MAT round trip that the module replaces: convert, then load.

Each is run in turn, pairs times, in one run; the medians and the ratios A/B and A/C are
printed, with the peak memory of the module's read.

  python_read_asc.py BUILD_DIR [PAIRS]     (BUILD_DIR: a Release build with the module)
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
sys.path.insert(0, os.path.join(build, "python"))
import ombrix  # noqa: E402
import scipy.io  # noqa: E402

fenwold = os.path.join(build, "converter", "fenwold")
make_asc = os.path.join(build, "examples", "make_asc")

with tempfile.TemporaryDirectory(prefix="ombrix-bench-python-") as work:
    asc = os.path.join(work, "hour.asc")
    mat = asc + ".mat"
    print("generating a one-hour binocular 1000 Hz ASC file ...", flush=True)
    subprocess.run([make_asc, asc, "3600"], check=True, stdout=subprocess.DEVNULL)
    convert = [fenwold, asc, "-p", "-f", "100"]
    environment = dict(os.environ, TMPDIR=work)
    subprocess.run(convert, check=True, stdout=subprocess.DEVNULL, env=environment)
    print(f"ASC file {os.path.getsize(asc) / 1e6:.1f} MB, its MAT file {os.path.getsize(mat) / 1e6:.1f} MB",
          flush=True)

    def module():
        rec = ombrix.read_asc(asc, pupil=True, false_blink_ms=100)
        return rec["samples"].shape

    def round_trip():
        return scipy.io.loadmat(mat)["EyetrackerAcq"]["Data"][0, 0]["raw"][0, 0].shape

    def conversion():
        subprocess.run(convert, check=True, stdout=subprocess.DEVNULL, env=environment)

    def timed(f):
        start = time.perf_counter()
        f()
        return time.perf_counter() - start

    a, b, c = [], [], []
    for _ in range(pairs):
        a.append(timed(module))
        b.append(timed(round_trip))
        c.append(timed(conversion))
    ma, mb, mc = (statistics.median(x) for x in (a, b, c))
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024

    def spread(x):
        return f"{min(x):.2f}-{max(x):.2f}"

    # Each round's ratios, so that their spread shows how far one round's load moved them.
    to_load = [x / y for x, y in zip(a, b)]
    to_trip = [x / (y + z) for x, y, z in zip(a, b, c)]
    to_fenwold = [x / z for x, z in zip(a, c)]
    print(f"ombrix.read_asc {ma:.2f} s ({spread(a)}), scipy loadmat of the MAT file {mb:.2f} s ({spread(b)}), "
          f"fenwold {mc:.2f} s ({spread(c)}) (medians of {pairs}, lowest-highest)")
    print(f"read_asc / loadmat = {statistics.median(to_load):.2f}x ({spread(to_load)}), "
          f"read_asc / (fenwold + loadmat, the MAT round trip) = {statistics.median(to_trip):.2f}x "
          f"({spread(to_trip)}; target below 1), read_asc / fenwold = {statistics.median(to_fenwold):.2f}x "
          f"({spread(to_fenwold)}; target 1.3x at most)")
    print(f"peak memory of this process {peak / 1e6:.0f} MB")
