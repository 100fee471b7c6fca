"""What the study scripts (scripts/study-report, scripts/to-bids) take from an
ombrix study: the environments of a list with the names of their files, read
by the module ombrix as ombrix reads and names them (the names `ombrix --names`
gives), the records ombrix left and which run wrote them, and the writing of a
result that appears whole under its name or not at all. The scripts hold no
reading or naming rule of their own.
"""
import json
import os

from ombrixtext import read_text, shown


class Refused(Exception):
    """What a script cannot do; the message is the one line shown."""


def environments(ombrix, list_name):
    """The environments of the list in list order, as the module ombrix (given) reads them, each
    a dict with "line" (its block's first line), "recording", the names of its results ("copy",
    "header", "markers", "log", "mat", "record"; empty when the block names none) and "clash" (the
    earlier environment, "LIST line N", whose results its own would replace); file names are
    decoded from the system's bytes with surrogateescape. With them, ombrix's reports about the
    list itself, one line each."""
    try:
        return ombrix.read_environment_list(list_name)
    except ombrix.ReadError as error:
        raise Refused(error.text)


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
