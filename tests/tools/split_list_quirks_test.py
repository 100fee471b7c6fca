#!/usr/bin/python3
"""scripts/split-list finds the environments `ombrix --names` finds in a list of three, whatever
its line ends (LF, CRLF, CR alone), a byte-order mark, a last line without its line end, or notes,
blank and blank-looking lines between the blocks: one list per environment, each naming the same
files as the whole list does, each the list's own bytes (a CR-only list's blocks stay CR-only).

    split_list_quirks_test.py SOURCE_DIR OMBRIX MAKE_STUDY
"""
import os
import shutil
import subprocess
import sys
import tempfile

source, ombrix, make_study = sys.argv[1:4]
split_list = os.path.join(source, "scripts", "split-list")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def names(path):
    """ombrix's names of every environment of the list, without the line and the clash, which
    depend on where the block stands."""
    done = subprocess.run([ombrix, "--names", path], capture_output=True, check=True)
    return [tuple(line.split(b"\t")[1:-1]) for line in done.stdout.splitlines() if line]


scratch = tempfile.mkdtemp()
listed = subprocess.run([make_study, os.path.join(scratch, "study")], capture_output=True, check=True).stdout.strip()
with open(listed, "rb") as f:
    block = f.read().rstrip(b"\n").split(b"\n")
blocks = [block, [line.replace(b"s01_stim", b"s02_stim") for line in block],
          [line.replace(b"s01_stim", b"s03_stim") for line in block]]

# name: (line end, byte-order mark, final line end, what stands between blocks)
cases = {
    "LF": (b"\n", b"", True, [b""]),
    "CRLF": (b"\r\n", b"", True, [b""]),
    "CR": (b"\r", b"", True, [b""]),
    "BOM LF": (b"\n", b"\xef\xbb\xbf", True, [b""]),
    "BOM CRLF": (b"\r\n", b"\xef\xbb\xbf", True, [b""]),
    "BOM CR": (b"\r", b"\xef\xbb\xbf", True, [b""]),
    "LF, no final line end": (b"\n", b"", False, [b""]),
    "CRLF, no final line end": (b"\r\n", b"", False, [b""]),
    "CR, no final line end": (b"\r", b"", False, [b""]),
    "CR, notes and blank lines between": (b"\r", b"", True, [b"", b"a note", b"  \t", b""]),
    "CRLF, notes and blank lines between": (b"\r\n", b"", True, [b"", b"", b"# next subject", b" "]),
}
plain = names(listed)[0]
for name, (end, bom, final, between) in cases.items():
    lines = blocks[0] + between + blocks[1] + between + blocks[2]
    data = bom + end.join(lines) + (end if final else b"")
    path = os.path.join(scratch, "list.txt")
    with open(path, "wb") as f:
        f.write(data)
    whole = names(path)
    check(len(whole) == 3, f"{name}: ombrix names {len(whole)} environments, not 3")
    folder = os.path.join(scratch, "lists")
    done = subprocess.run([split_list, path, folder], capture_output=True)
    made = done.stdout.splitlines()
    check(done.returncode == 0 and len(made) == 3, f"{name}: split-list said {done.stdout + done.stderr!r}")
    for number, part in enumerate(made):
        with open(part, "rb") as f:
            content = f.read()
        check(names(part) == whole[number:number + 1], f"{name}: {part} names {names(part)}")
        check(content in data and (end == b"\r") == (b"\n" not in content),
              f"{name}: {part} is not the list's own bytes: {content!r}")
    check(whole[:1] == [plain], f"{name}: the first environment is named {whole[:1]}, not as in the plain list")

if failures:
    print(f"{len(failures)} failed; scratch kept in {scratch}")
    sys.exit(1)
shutil.rmtree(scratch)
print("split-list quirks: every list splits into the environments ombrix reads")
