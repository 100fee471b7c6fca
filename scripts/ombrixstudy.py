"""What the study scripts (scripts/study-report, scripts/to-bids) take from an
ombrix study: the ombrix program to ask, the environments of a list with the
names of their files as `ombrix --names` gives them, and the writing of a
result that appears whole under its name or not at all. The names come from
the program itself, so the scripts hold no naming rule of their own.
"""
import os
import shutil
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
NAME_FIELDS = ("line", "recording", "copy", "header", "markers", "log", "mat", "record")


class Refused(Exception):
    """What a script cannot do; the message is the one line shown."""


def find_ombrix(given=None):
    """The ombrix program: given, else the environment variable OMBRIX, else
    the one built in build/release or build/test of this checkout, else the
    one on the PATH."""
    for candidate in (given, os.environ.get("OMBRIX")):
        if candidate:
            return candidate
    for build in ("release", "test"):
        built = os.path.join(ROOT, "build", build, "ombrix", "ombrix")
        if os.access(built, os.X_OK):
            return built
    on_path = shutil.which("ombrix")
    if on_path:
        return on_path
    raise Refused("no ombrix program found: give --ombrix PROGRAM or set OMBRIX")


def run_ombrix(ombrix, *arguments):
    """ombrix's completed run with arguments, its output captured as bytes."""
    try:
        return subprocess.run([ombrix, *arguments], capture_output=True, check=False)
    except OSError as error:
        raise Refused(f"cannot run {ombrix}: {error.strerror or error}")


def environments(ombrix, list_name):
    """The environments of the list in list order, each a dict of NAME_FIELDS
    ("line" a number, file names decoded from the system's bytes with
    surrogateescape; empty when the block cannot be named), and ombrix's
    reports about the list itself, one line each."""
    done = run_ombrix(ombrix, "--names", list_name)
    def shown(data):
        return data.decode("utf-8", "replace").strip()
    if done.returncode != 0:
        raise Refused(f"{ombrix} --names {list_name} ended with status {done.returncode}: "
                      f"{shown(done.stderr) or shown(done.stdout)}")
    found = []
    for raw in done.stdout.split(b"\n"):
        if not raw.strip():
            continue
        fields = raw.rstrip(b"\r").split(b"\t")
        if len(fields) != len(NAME_FIELDS):
            raise Refused(f"{ombrix} --names gave a line of {len(fields)} fields, not {len(NAME_FIELDS)}: "
                          f"{shown(raw)}")
        entry = {name: os.fsdecode(value) for name, value in zip(NAME_FIELDS, fields)}
        entry["line"] = int(entry["line"]) if entry["line"].isdigit() else 0
        found.append(entry)
    reports = [line for line in shown(done.stderr).splitlines() if line.strip()]
    return found, reports


def replace_whole(path, fill):
    """fill(part) writes a temporary file beside path, which then takes path's
    place: the file appears whole under its name or not at all, and a file
    linked to the old one (an input, say) is never written into."""
    folder, name = os.path.split(path)
    part = os.path.join(folder, f".{name}.{os.getpid()}.part")
    try:
        fill(part)
        os.replace(part, path)
    finally:
        if os.path.exists(part):
            os.remove(part)


def write_whole(path, data):
    """Writes the bytes data as the file path, through replace_whole."""
    def fill(part):
        with open(part, "wb") as f:
            f.write(data)
    replace_whole(path, fill)
