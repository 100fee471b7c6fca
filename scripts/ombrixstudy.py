"""What the study scripts (scripts/study-report, scripts/to-bids) take from an
ombrix study: the ombrix program to ask, the environments of a list with the
names of their files as `ombrix --names` gives them, the records ombrix left
and which run wrote them, and the writing of a result that appears whole
under its name or not at all. The names come from the program itself, so the
scripts hold no naming rule of their own; text files are read through
ombrixtext, by the programs' rules of lines and keys.
"""
import json
import os
import shutil
import subprocess

from ombrixtext import lines, read_text, shown

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
# "clash" names the earlier environment ("LIST line N") whose results this one's would replace.
NAME_FIELDS = ("line", "recording", "copy", "header", "markers", "log", "mat", "record", "clash")
ESCAPES = {b"\\": b"\\", b"t": b"\t", b"n": b"\n", b"r": b"\r"}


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
        raise Refused(f"cannot run {shown(ombrix)}: {error.strerror or error}")


def environments(ombrix, list_name):
    """The environments of the list in list order, each a dict of NAME_FIELDS
    ("line" a number, file names decoded from the system's bytes with
    surrogateescape; empty when the block cannot be named), and ombrix's
    reports about the list itself, one line each."""
    done = run_ombrix(ombrix, "--names", list_name)
    if done.returncode != 0:
        raise Refused(f"{shown(ombrix)} --names {shown(list_name)} ended with status {done.returncode}: "
                      f"{shown(done.stderr.strip() or done.stdout.strip())}")
    found = []
    for line in lines(done.stdout):
        if not line.text.strip():
            continue
        fields = line.text.split(b"\t")
        if len(fields) != len(NAME_FIELDS):
            raise Refused(f"{shown(ombrix)} --names gave a line of {len(fields)} fields, not {len(NAME_FIELDS)}: "
                          f"{shown(line.text)}")
        entry = {name: os.fsdecode(unescape(value)) for name, value in zip(NAME_FIELDS, fields)}
        entry["line"] = int(entry["line"]) if entry["line"].isdigit() else 0
        found.append(entry)
    # The reports name the list's own bytes: shown with a byte that is no UTF-8 escaped.
    reports = [shown(line.text) for line in lines(done.stderr) if line.text.strip()]
    return found, reports


def unescape(field):
    """A field of `ombrix --names` as the name's bytes: ombrix writes a
    backslash, a tab, a line feed and a carriage return as \\\\, \\t, \\n, \\r."""
    out, i = bytearray(), 0
    while i < len(field):
        if field[i:i + 1] == b"\\" and field[i + 1:i + 2] in ESCAPES:
            out += ESCAPES[field[i + 1:i + 2]]
            i += 2
        else:
            out += field[i:i + 1]
            i += 1
    return bytes(out)


def read_record(path):
    """The record ombrix left at path, or None with why it is missing or unreadable."""
    try:
        record = json.loads(read_text(path))
    except FileNotFoundError:
        return None, f"no record {shown(path)}"
    except (OSError, ValueError) as error:
        return None, f"unreadable record {shown(path)}: {error.strerror if isinstance(error, OSError) else error}"
    if not isinstance(record, dict):
        return None, f"unreadable record {shown(path)}: not a JSON object"
    return record, None


def as_record_text(data):
    """Bytes (a path) as a record writes them: valid UTF-8 as it is, each other
    byte as the character of its value."""
    text = data.decode("utf-8", "surrogateescape")
    return "".join(chr(ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF else c for c in text)


def other_environment(record, list_name, env):
    """None when record is the result of env, the environment at its line of
    the list list_name (the record names the real path of its list, the line of
    its block and its recording); else "LIST line N", the environment of
    another list (or another line) whose results lie under env's names: two
    lists that share an output folder write their results over each other's.
    A record of a version of ombrix that did not name its run cannot tell, and
    is taken as env's."""
    run = record.get("run") if isinstance(record, dict) else None
    if not isinstance(run, dict) or not isinstance(run.get("list"), str):
        return None
    environment = record.get("environment") if isinstance(record.get("environment"), dict) else {}
    own = (run["list"] == as_record_text(os.fsencode(os.path.realpath(list_name)))
           and record.get("line") == env["line"]
           and environment.get("eegRejectFileFullPath") == as_record_text(os.fsencode(env["recording"])))
    return None if own else f"{run['list']} line {record.get('line')}"


def run_of(record):
    """(list, started, process) of the run that wrote record, or None for a
    record of a version of ombrix that did not say."""
    run = record.get("run") if isinstance(record, dict) else None
    if not isinstance(run, dict) or not isinstance(run.get("started"), str):
        return None
    return (run.get("list"), run["started"], run.get("process"))


def latest_runs(records):
    """The latest run of each list among the runs that wrote records:
    {list: (list, started, process)}."""
    latest = {}
    for record in records:
        run = run_of(record)
        if run is not None and (run[0] not in latest or run[1:] > latest[run[0]][1:]):
            latest[run[0]] = run
    return latest


def of_latest_run(record, latest):
    """True when record was written by the latest run of its list. A record
    that does not name its run is older than any that does."""
    run = run_of(record)
    if run is None:
        return not latest
    return latest.get(run[0]) == run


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
