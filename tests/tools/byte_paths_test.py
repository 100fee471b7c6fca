#!/usr/bin/python3
"""Every script runs a study that ombrix runs when the study's folder name holds a byte that is no
UTF-8 (Latin-1 "Ren\\xe9e"): it does its work, prints the paths it made as their own bytes (what
parallel or a shell reads back), shows the byte as the escape \\xe9 on its page and in its
messages, and refuses a missing file with its message, never a traceback.

    byte_paths_test.py SOURCE_DIR OMBRIX MAKE_STUDY
"""
import os
import shutil
import subprocess
import sys
import tempfile

source, ombrix, make_study = (os.fsencode(argument) for argument in sys.argv[1:4])
scripts = os.path.join(source, b"scripts")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def run(script, *arguments):
    return subprocess.run([os.path.join(scripts, script), *arguments], capture_output=True)


scratch = tempfile.mkdtemp().encode()
study = os.path.join(scratch, b"Ren\xe9e")
listed = subprocess.run([make_study, study], capture_output=True, check=True).stdout.strip()
ran = subprocess.run([ombrix, listed], capture_output=True)
check(ran.returncode == 0, f"ombrix ended with {ran.returncode}")
mat = os.path.join(study, b"out", b"s01_stim-s01_reject.eeg.mat")

# script, arguments, what it prints, a file it must have made
cases = [
    (b"study-report", [listed], listed[:-4] + b".report.html", listed[:-4] + b".report.html"),
    (b"split-list", [listed, os.path.join(study, b"lists")], os.path.join(study, b"lists", b"environment-001.txt"),
     os.path.join(study, b"lists", b"environment-001.txt")),
    (b"to-bids", [listed, os.path.join(study, b"bids"), b"--task", b"faces"], b"sub-s01/eeg/sub-s01_task-faces_eeg.vhdr",
     os.path.join(study, b"bids", b"sub-s01", b"eeg", b"sub-s01_task-faces_eeg.eeg")),
    (b"plot-events", [mat], mat[:-4] + b".events.png", mat[:-4] + b".events.png"),
]
for script, arguments, printed, made in cases:
    done = run(script, *arguments)
    check(done.returncode == 0 and done.stdout == printed + b"\n" and not done.stderr,
          f"{script}: exit {done.returncode}, printed {done.stdout!r}, said {done.stderr!r}")
    check(os.path.isfile(made) and os.path.getsize(made) > 0, f"{script}: made no {made!r}")

page = ""
if os.path.isfile(listed[:-4] + b".report.html"):
    with open(listed[:-4] + b".report.html", "rb") as f:
        page = f.read().decode("utf-8")
check(all(f"Ren\\xe9e/{name}" in page for name in ("study.txt", "s01_reject.eeg", "out/s01_stim-s01_reject.eeg.mat"))
      and "\ufffd" not in page, "the page does not show the folder as Ren\\xe9e")
check('<tr class="done" data-line="1">' in page, "the environment is not done on the page")

missing = os.path.join(study, b"missing.txt")
for script, arguments in [(b"study-report", [missing]), (b"split-list", [missing, os.path.join(study, b"x")]),
                          (b"to-bids", [missing, os.path.join(study, b"x"), b"--task", b"faces"]),
                          (b"plot-events", [missing])]:
    done = run(script, *arguments)
    said = done.stderr.decode("utf-8")
    check(done.returncode == 1 and said.startswith(script.decode() + ": ") and "Traceback" not in said
          and "Ren\\xe9e/missing.txt" in said,
          f"{script} on a missing file: exit {done.returncode}, said {said!r}")

if failures:
    print(f"{len(failures)} failed; scratch kept in {scratch!r}")
    sys.exit(1)
shutil.rmtree(scratch)
print("scripts on a study whose path holds byte 0xE9: all checks passed")
