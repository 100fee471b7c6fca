#!/usr/bin/python3
"""scripts/compare-outputs finds every kind of difference a change can bring
into the programs' results, and none where two runs of one build differ by
design: a build compared with itself is the same in every case; a candidate
whose ombrix changes one thing after the real run (a byte of a MAT file's data,
a value of a record, the console, the exit code, a permission, a file left
behind) is different in that case alone and says where; one that changes only
a MAT file's header text or a record's time is the same.

    compare_outputs_test.py SOURCE_DIR BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile

source, build = sys.argv[1], os.path.abspath(sys.argv[2])
script = os.path.join(source, "scripts", "compare-outputs")
programs = {"converter/fenwold", "ombrix/ombrix", "examples/make_study", "examples/make_asc"}
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def compare(candidate, work):
    """The script's exit code and report on the example study's cases, its runs in work."""
    env = dict(os.environ, OMBRIX_COMPARE_DIR=work)
    done = subprocess.run([sys.executable, script, "--only", "example", build, candidate],
                          capture_output=True, text=True, env=env)
    return done.returncode, done.stdout


def case_lines(report):
    """Each case's verdict line and the lines under it, by case name."""
    cases, current = {}, None
    for line in report.splitlines():
        if line.startswith(("same ", "different ")):
            current = line.split(None, 1)[1]
            cases[current] = [line.split()[0]]
        elif line.startswith("    ") and current:
            cases[current].append(line.strip())
        elif not line:
            current = None
    return cases


# What the candidate's ombrix does to the example study after the real run, in
# its folder (the one above the study); then whether the script must tell it,
# and a piece of what it says. The MAT file's data start at byte 128.
MAT = "study/out/s01_stim-s01_reject.eeg.mat"
RECORD = "study/out/s01_stim-s01_reject.summary.json"
CHANGES = [
    ("a byte of the MAT file's data", f"poke({MAT!r}, 128)", "bytes differ from byte 128"),
    ("a byte of the MAT file's header text", f"poke({MAT!r}, 127)", None),
    ("a record's count", f"replace({RECORD!r}, b'\"line\": 1,', b'\"line\": 2,')", "the record differs"),
    ("a record's time taken", f"replace({RECORD!r}, b'\"seconds\": ', b'\"seconds\": 1')", None),
    ("a record's time in another shape", f"replace({RECORD!r}, b'Z\",\\n    \"process', b'\",\\n    \"process')",
     "the record differs"),
    ("a line of stdout", "print('!!! Ombrix END !!!')", "stdout line"),
    ("the exit code", "code = 3", "exit code 0 against 3"),
    ("a permission", f"os.chmod({MAT!r}, 0o600)", "permissions "),
    ("a file left in the temporary folder", "open(os.path.join(os.environ['TMPDIR'], 'left'), 'w').close()",
     "tmp/left: only in the candidate"),
]

WRAPPER = """#!{python}
import os, subprocess, sys
def poke(path, at):
    with open(path, "r+b") as f:
        f.seek(at)
        byte = f.read(1)
        f.seek(at)
        f.write(bytes([byte[0] ^ 1]))
def replace(path, old, new):
    with open(path, "rb") as f:
        text = f.read()
    assert old in text, old
    with open(path, "wb") as f:
        f.write(text.replace(old, new, 1))
code = subprocess.call([{ombrix!r}] + sys.argv[1:])
if "--names" not in sys.argv:
    {change}
sys.exit(code)
"""

with tempfile.TemporaryDirectory() as scratch:
    code, report = compare(build, os.path.join(scratch, "work"))
    cases = case_lines(report)
    check(code == 0 and len(cases) == 3 and all(c[0] == "same" for c in cases.values()),
          f"the build against itself:\n{report}")

    for label, change, told in CHANGES:
        candidate = os.path.join(scratch, label.replace(" ", "-"))
        for program in programs:
            os.makedirs(os.path.dirname(os.path.join(candidate, program)), exist_ok=True)
            os.symlink(os.path.join(build, program), os.path.join(candidate, program))
        wrapper = os.path.join(candidate, "ombrix/ombrix")
        os.remove(wrapper)
        with open(wrapper, "w") as f:
            f.write(WRAPPER.format(python=sys.executable, ombrix=os.path.join(build, "ombrix/ombrix"), change=change))
        os.chmod(wrapper, 0o755)

        code, report = compare(candidate, os.path.join(scratch, "work"))
        cases = case_lines(report)
        verdicts = {name: lines[0] for name, lines in cases.items()}
        if told is None:
            check(code == 0 and set(verdicts.values()) == {"same"}, f"{label}: must be the same:\n{report}")
            continue
        check(code == 1, f"{label}: exit code {code}, not 1:\n{report}")
        check([name for name, verdict in verdicts.items() if verdict == "different"] == ["example: ombrix"],
              f"{label}: only the ombrix case must differ:\n{report}")
        check(any(told in line for line in cases.get("example: ombrix", [])[1:]),
              f"{label}: the report must say {told!r}:\n{report}")

print(f"{len(failures)} failures" if failures else "all passed")
sys.exit(1 if failures else 0)
