"""The quirk matrix: every kind of text input the programs read, in its plain form and with each
quirk that real files show (a byte-order mark, the other line ends, no final line end, blank and
comment lines, trailing blanks, sections in another order, non-ASCII names and messages, a last
line cut inside a value), run through the programs, the module and the scripts that read that
kind. A cell must give the plain form's results, or the documented difference it names.

One plain study and one plain ASC file are made per session and their results kept; a cell
changes one file of one kind, runs everything that reads it, and compares what they give, view by
view, with the plain run's (or with the run of the reference input the cell names)."""
import hashlib
import importlib.machinery
import importlib.util
import json
import os
import pathlib
import re
import shutil
import subprocess

import numpy as np
import pytest
import scipy.io

import ombrix
from conftest import FENWOLD, MAKE_ASC, MAKE_STUDY, OMBRIX

# The programs' own key and section rules (TextScan), to read the copy's lines by.
from ombrix._ombrix import _key_line, _section_name  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parents[2]
PYTHON = "/usr/bin/python3"
BOM = b"\xef\xbb\xbf"
COPY = "s01_stim-s01_reject"

# The kinds of text input, and the file of the study that holds each. The trigger names and the
# ASC file are read by fenwold alone.
STUDY_FILES = {
    "list": "study.txt",
    "sync.vhdr": "s01_sync.vhdr",
    "sync.vmrk": "s01_sync.vmrk",
    "reject.vhdr": "s01_reject.vhdr",
    "reject.vmrk": "s01_reject.vmrk",
    "eventstim": "s01_stim.txt",
    "clean": "s01_clean.txt",
    "synclog": "s01_sync.eeg.event.txt",
}
BRAINVISION = ("sync.vhdr", "sync.vmrk", "reject.vhdr", "reject.vmrk")
KINDS = tuple(STUDY_FILES) + ("trignames", "asc")

# Non-ASCII text of each kind: a name or message of the plain form and what the cell writes in its
# place, of the same length in characters, so that every character matrix keeps its width. The
# list's non-ASCII text is its paths: its study lies in a folder so named.
NON_ASCII = {
    "list": {},
    "sync.vhdr": {"E2": "\u00c92"},
    "reject.vhdr": {"E2": "\u00c92"},
    "sync.vmrk": {"Pause": "Paus\u00e9"},
    "reject.vmrk": {"Pause": "Paus\u00e9"},
    "eventstim": {"HouseLeft": "Hous\u00e9Left", "Distractor": "Distr\u00e4ctor"},
    "synclog": {"Response": "R\u00e9ponse", "Mask": "M\u00e4sk"},
    "trignames": {"Go": "G\u00f6", "Lever": "L\u00e9ver"},
    "asc": {"s01": "s\u00e91", "block1": "bl\u00f6ck1", "fin": "f\u00een"},
}
# Kinds whose names become the fields of EventTypes: a character past ASCII gives one "_" there.
NAMES_TO_FIELDS = ("eventstim", "synclog", "trignames")
STUDY_FOLDER = {"utf8": "S\u00e9ance".encode(), "latin1": "S\u00e9ance".encode("latin-1")}

QUIRKS = ("bom", "crlf", "lf", "cr", "no_final_eol", "blank_comments", "trailing_blanks", "section_order",
          "padded_keys", "section_case", "utf8", "latin1", "cut_last")
# The kinds made of key lines ("key=value"), whose keys may stand with white space around them.
KEYED = ("list",) + BRAINVISION


def applies(kind, quirk):
    if quirk == "crlf":
        return kind not in BRAINVISION  # their plain form ends its lines so
    if quirk == "lf":
        return kind in BRAINVISION
    if quirk in ("section_order", "section_case"):
        return kind in BRAINVISION
    if quirk == "padded_keys":
        return kind in KEYED
    if quirk in ("utf8", "latin1"):
        return kind != "clean"  # a clean file holds numbers only
    return True



def cells():
    for kind in KINDS:
        for quirk in QUIRKS:
            if applies(kind, quirk):
                yield pytest.param(kind, quirk, id=f"{kind}-{quirk}")


# --- the quirks, on a file's bytes -------------------------------------------------------------

LINE = re.compile(rb"([^\r\n]*)(\r\n|\n|\r|$)")


def split(data):
    """The lines of data as (text, end) pairs, a last line without its end included. Lines end at
    LF, CRLF or CR alone."""
    found = []
    for match in LINE.finditer(data):
        if match.start() == len(data):
            break
        found.append((match.group(1), match.group(2)))
    return found


def join(lines, end=None):
    return b"".join(text + (end if end is not None and e else e) for text, e in lines)


def reordered(kind, data):
    """A header with [Common Infos] last; a marker file with [Marker Infos] first."""
    lines = split(data)
    starts = [i for i, (text, _) in enumerate(lines) if text.startswith(b"[")]
    parts = [lines[a:b] for a, b in zip(starts, starts[1:] + [len(lines)])]
    moved = b"[Common Infos]" if kind.endswith("vhdr") else b"[Marker Infos]"
    first = [p for p in parts if p[0][0] == moved]
    rest = [p for p in parts if p[0][0] != moved]
    order = rest + first if kind.endswith("vhdr") else first + rest
    # The last section of the plain form ends without the blank line the others end with.
    order = [p if p[-1][0] == b"" else p + [(b"", lines[0][1])] for p in order]
    return join(lines[:starts[0]] + [line for part in order for line in part])


def blank_and_comments(kind, data):
    """Blank lines, and comment lines where the format has them, between the entries."""
    lines = split(data)
    end = lines[0][1]
    out = []
    if kind in BRAINVISION:
        # The first line names the format; after it, a comment and a blank line after every key.
        out.append(lines[0])
        for text, e in lines[1:]:
            out.append((text, e))
            if b"=" in text:
                out += [(b"; a comment between entries", end), (b"", end)]
        return join(out)
    if kind == "list":
        # An empty line ends a block, so blank lines stand around it; notes (lines without "=")
        # stand around it and inside it.
        out = [(b"", end), (b"# first subject", end), (b"", end), (b"# its files", end)]
        for text, e in lines:
            out.append((text, e))
            if not text.startswith(b"referenceTrigger"):
                out.append((b"# checked by hand", end))
        return join(out + [(b"", end), (b"", end)])
    if kind == "asc":
        # A blank line after every 40th line of the body.
        for i, line in enumerate(lines):
            out.append(line)
            if i % 40 == 39:
                out.append((b"", end))
        return join(out)
    # Files of entries: blank lines before, between and after them.
    out = [(b"", end)]
    for text, e in lines:
        out += [(text, e), (b"", end)]
    return join(out)


def non_ascii(kind, data, encoding):
    for plain, text in NON_ASCII[kind].items():
        data = re.sub(rb"\b" + re.escape(plain.encode()) + rb"\b", text.encode(encoding), data)
    if kind in BRAINVISION and encoding == "latin-1":
        # A file in Latin-1 declares no code page: its bytes are read by the rule for such files.
        data = data.replace(b"Codepage=UTF-8\r\n", b"")
    return data


def cut(data):
    """The file cut inside the value that ends its last line: that line's line end and last
    character gone."""
    lines = split(data)
    return join(lines[:-1]) + lines[-1][0][:-1]


def quirked(kind, quirk, data):
    if quirk == "bom":
        return BOM + data
    if quirk in ("crlf", "lf", "cr"):
        return join(split(data), {"crlf": b"\r\n", "lf": b"\n", "cr": b"\r"}[quirk])
    if quirk == "no_final_eol":
        return join(split(data)[:-1]) + split(data)[-1][0]
    if quirk == "blank_comments":
        return blank_and_comments(kind, data)
    if quirk == "trailing_blanks":
        return join([(text + b" \t " if text else text, e) for text, e in split(data)])
    if quirk == "section_order":
        return reordered(kind, data)
    if quirk == "padded_keys":
        # White space around every key and its '=', as hand editing leaves it.
        return join([(re.sub(rb"^([^;\[=][^=]*?)=", rb"\t\1 \t= ", text) if b"=" in text else text, e)
                     for text, e in split(data)])
    if quirk == "section_case":
        # Section names in another case, with blanks inside their brackets.
        return join([(b"[ " + text[1:-1].lower() + b" ]" if text.startswith(b"[") else text, e)
                     for text, e in split(data)])
    if quirk in ("utf8", "latin1"):
        return non_ascii(kind, data, "utf-8" if quirk == "utf8" else "latin-1")
    if quirk == "cut_last":
        return cut(data)
    raise ValueError(quirk)


def reference(kind, quirk, data):
    """The input whose results the cell must give, when it is not the plain form: a human-edited
    text cut inside its last line reads that line as it is, as if it had its line end; an ASC file
    (a tracker writes every line whole) whose last line lacks its line end gives what the file
    without that line gives, and a note."""
    if kind == "asc" and quirk in ("cut_last", "no_final_eol"):
        return join(split(data)[:-1])
    if quirk == "cut_last":
        return cut(data) + split(data)[-1][1]
    return None


# --- reading the results -----------------------------------------------------------------------

def decoded(data):
    """Text by the programs' rule for undeclared texts: UTF-8 when valid, else Latin-1."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest() if path.exists() else None


def mat_view(path):
    """Every variable of a MAT file as SciPy reads it: (path, class, dims, values) rows, texts as
    the characters of each row; EventTypes as its codes, and its field names apart. A file that
    SciPy cannot load gives the error."""
    try:
        data = scipy.io.loadmat(str(path), struct_as_record=True, squeeze_me=False, chars_as_strings=False)
    except Exception as error:  # noqa: BLE001 - what SciPy raises is the finding
        return [("unloadable", type(error).__name__, str(error))]
    rows = []

    def walk(where, value):
        if value.dtype.names is not None:
            if where.endswith("EventTypes"):
                codes = [int(value[n].flat[0].flat[0]) for n in value.dtype.names]
                rows.append((where, "codes", sorted(codes)))
                rows.append((where, "fields", list(value.dtype.names)))
                return
            rows.append((where, "struct", value.shape, value.dtype.names))
            for name in value.dtype.names:
                walk(f"{where}.{name}", value[name].flat[0])
        elif value.dtype.kind == "U":
            texts = ["".join(r).rstrip("\0") for r in value] if value.ndim == 2 else []
            rows.append((where, "char", value.shape, texts))
        elif value.dtype == np.dtype("object"):
            walk(where, value.flat[0])
        else:
            rows.append((where, str(value.dtype), value.shape,
                         ["nan" if isinstance(v, float) and v != v else v for v in value.flatten("F").tolist()]))

    for name in sorted(k for k in data if not k.startswith("__")):
        walk(name, data[name])
    return rows


def event_log(path):
    """A stimulation log as (code, name, count) rows."""
    if not path.exists():
        return None
    return [tuple(line.split()) for line in decoded(path.read_bytes()).splitlines() if line.strip()]


def plain_value(value):
    if isinstance(value, dict):
        return {str(k): plain_value(v) for k, v in value.items()}
    if isinstance(value, np.ndarray):
        return value.tolist()
    if isinstance(value, (list, tuple)):
        return [plain_value(v) for v in value]
    if isinstance(value, np.generic):
        return value.item()
    return value


def module_view(reader, *args, **kwargs):
    """What the module reads: every field but the paths, the samples as a digest."""
    try:
        rec = reader(*args, **kwargs)
    except ombrix.ReadError as error:
        return {"error": error.text}
    except TypeError as error:  # a path the module does not take
        return {"error": str(error).splitlines()[0]}
    view = {k: plain_value(v) for k, v in rec.items() if k not in ("samples", "data_file", "source_file")}
    samples = np.ascontiguousarray(np.asarray(rec["samples"]))
    view["samples"] = (samples.shape, str(samples.dtype), hashlib.sha256(samples.tobytes()).hexdigest())
    return view


def copy_text(path):
    """A header or marker file of the output copy as it reads: decoded, without its byte-order
    mark, comments, blank lines and trailing blanks; its sections by name, each as its lines."""
    if not path.exists():
        return None
    data = path.read_bytes()
    data = data[3:] if data.startswith(BOM) else data
    sections, current = {}, "head"
    for text, _ in split(data):
        line = decoded(text).rstrip(" \t")
        if not line or line.startswith(";"):
            continue
        name = _section_name(text)
        if name is not None:
            # Sections by the rule that finds them: their names in any case, blanks inside.
            current = "[" + decoded(name.lower()) + "]"
            continue
        pair = _key_line(text)
        sections.setdefault(current, []).append(
            line if pair is None else decoded(pair[0]) + "=" + decoded(pair[1]))
    return {name: sorted(lines) if name != "[marker infos]" else lines for name, lines in sections.items()}


def to_bids():
    loader = importlib.machinery.SourceFileLoader("to_bids", str(SOURCE / "scripts" / "to-bids"))
    spec = importlib.util.spec_from_loader("to_bids", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


TO_BIDS = to_bids()


def run(command, cwd):
    done = subprocess.run([str(c) if not isinstance(c, bytes) else c for c in command], cwd=cwd,
                          capture_output=True)
    return done.returncode, done.stdout + done.stderr


def console(output, folder):
    """The console's lines, the study's folder written <study>, the progress dropped."""
    text = decoded(output.replace(bytes(folder), b"<study>"))
    return [line.rstrip() for line in text.splitlines() if line.strip() and "%" not in line]


def bv_conversion(recording, out):
    """fenwold on a recording of the study: its exit, console, MAT file and stimulation log."""
    shutil.rmtree(out, ignore_errors=True)
    code, output = run([FENWOLD, recording, "-h", out], recording.parent)
    mats = sorted(out.glob("*.mat"))
    return {"fenwold exit": code, "fenwold console": console(output, recording.parent),
            "fenwold mat": mat_view(mats[0]) if mats else None,
            "fenwold event log": [event_log(p) for p in sorted(out.glob("*.event.txt"))],
            "module": module_view(ombrix.read_brainvision, recording)}


def record_view(path, folder):
    if not path.exists():
        return None
    record = json.loads(path.read_text(encoding="utf-8"))
    shown = {os.fsdecode(bytes(folder)), bytes(folder).decode("latin-1")}

    def anonymous(text):
        for f in shown:
            text = text.replace(f, "<study>")
        return text
    return {"status": record["status"], "fatal": record["fatal"], "counts": record["counts"],
            "reports": [anonymous(r) for r in record["reports"]],
            "environment": {k: anonymous(v) for k, v in record["environment"].items()},
            "outputs": [(o["kind"], os.path.basename(o["path"])) for o in record["outputs"]]}


def study_results(folder, kind):
    """Everything the programs, the module and the scripts give for the study in folder, after a
    change of the file of kind."""
    out = folder / "out"
    code, output = run([OMBRIX, "study.txt"], folder)
    results = {
        "exit": code,
        "console": console(output, folder),
        "results": sorted(p.name for p in out.iterdir()) if out.exists() else [],
        "data": [digest(out / f"{COPY}.eeg"), digest(out / f"{COPY}.raw")],
        "event log": event_log(out / f"{COPY}.eeg.event.txt"),
        "mat": mat_view(out / f"{COPY}.eeg.mat") if (out / f"{COPY}.eeg.mat").exists() else None,
        "record": record_view(out / f"{COPY}.summary.json", folder),
        "copy header": copy_text(out / f"{COPY}.vhdr"),
        "copy markers": copy_text(out / f"{COPY}.vmrk"),
        "copy module": module_view(ombrix.read_brainvision, out / f"{COPY}.vhdr"),
    }
    if (out / f"{COPY}.vhdr").exists():
        try:
            results["copy to-bids"] = TO_BIDS.recording_of(str(out / f"{COPY}.vhdr"))
        except Exception as error:  # noqa: BLE001 - a failed read is the finding
            results["copy to-bids"] = repr(error)
    if kind == "list":
        code, names = run([OMBRIX, "--names", "study.txt"], folder)
        results["names"] = (code, console(names, folder))
        pieces = folder / "pieces"
        code, output = run([PYTHON, SOURCE / "scripts" / "split-list", "study.txt", pieces], folder)
        results["split-list"] = [code, len(console(output, folder))]
        # Each piece names what the list names, its line counted in the piece.
        results["split-list names"] = [
            [line.split("\t", 1)[1] for line in console(run([OMBRIX, "--names", p], folder)[1], folder)]
            for p in sorted(pieces.glob("environment-*.txt"))]
    if kind in BRAINVISION:
        recording = folder / STUDY_FILES[kind].replace(".vmrk", ".vhdr")
        results.update(bv_conversion(recording, folder / "converted"))
    return results


def asc_results(folder, names=None):
    """fenwold and the module on the ASC file in folder (gen.asc), with trigger names."""
    source = folder / "gen.asc"
    out = folder / "out"
    options = ["-t", names] if names else []
    code, output = run([FENWOLD, source, "-h", out, *options], folder)
    logs = sorted(out.glob("*.log.txt"))
    log = decoded(logs[0].read_bytes()).splitlines() if logs else []
    mat = mat_view(out / "gen.asc.mat")
    module = module_view(ombrix.read_asc, source, trigger_names=names)
    offsets = [r for r in mat if r[0] == "EyetrackerAcq.Data.fseek"]
    return {
        "exit": code,
        "console": console(output, folder),
        "event log": event_log(out / "gen.asc.event.txt"),
        "mat": [r for r in mat if r[0] != "EyetrackerAcq.Data.fseek"],
        "line offsets": offsets[0][3] if offsets else None,
        "log": log,
        "module": module,
    }


def line_offsets(data):
    """The byte offset of every non-empty line of an ASC file: what Data.fseek lists."""
    offsets, at = [], len(BOM) if data.startswith(BOM) else 0
    for text, end in split(data[at:]):
        if text.strip():
            offsets.append(at)
        at += len(text) + len(end)
    return offsets


# --- the plain forms and the cells -------------------------------------------------------------

@pytest.fixture(scope="session")
def plain(tmp_path_factory):
    """The plain forms: a small study (4 trials, 2 rejected; each marker file with a comment
    marker), an ASC file (a message in its recording, its last line an input) and trigger names;
    and a cache of the plain results of each kind."""
    root = tmp_path_factory.mktemp("plain")
    study = root / "study"
    subprocess.run([MAKE_STUDY, study, "--trials", "4", "--samples", "100", "--channels", "3"], check=True,
                   capture_output=True)
    files = {name: (study / name).read_bytes() for name in STUDY_FILES.values()}
    for name, position in (("s01_sync.vmrk", 395), ("s01_reject.vmrk", 195)):
        count = files[name].count(b"\r\nMk")
        files[name] += b"Mk%d=Comment,Pause,%d,1,0\r\n" % (count + 1, position)
    files["study.txt"] = files["study.txt"].replace(bytes(study), b"@STUDY@")

    asc = root / "gen.asc"
    subprocess.run([MAKE_ASC, asc, "2"], check=True, capture_output=True)
    lines = asc.read_bytes().split(b"\n")[:-1]
    # Without the closing messages and END: a block that the file ends without one ends at its
    # last sample, and the last line is an input written at that sample.
    lines = lines[:-3]
    at = lines.index(b"MSG\t6144450 BEGIN SEQUENCE 1 block1") + 1
    lines.insert(at, b"MSG\t6144450 TRIAL_VAR answer fin")
    lines.append(b"INPUT\t" + lines[-1].split(b"\t")[0] + b"\t128")
    files["gen.asc"] = b"\n".join(lines) + b"\n"
    files["names.txt"] = b"2 Nogo\n1 Go\n128 Lever\n"
    return {"files": files, "root": root, "results": {}}


def make_cell(plain, folder, kind, data):
    """The plain forms in folder, the file of kind holding data."""
    folder.mkdir(parents=True)
    study = plain["root"] / "study"
    if kind in ("trignames", "asc"):
        (folder / "gen.asc").write_bytes(data if kind == "asc" else plain["files"]["gen.asc"])
        (folder / "names.txt").write_bytes(data if kind == "trignames" else plain["files"]["names.txt"])
        return
    for name, content in plain["files"].items():
        if name in STUDY_FILES.values():
            content = content.replace(b"@STUDY@", bytes(folder)) if name == "study.txt" else content
            (folder / name).write_bytes(content)
    for name in ("s01_sync.eeg", "s01_reject.eeg"):
        shutil.copy(study / name, folder / name)
    path = folder / STUDY_FILES[kind]
    path.write_bytes(data.replace(b"@STUDY@", bytes(folder)) if kind == "list" else data)


def results_of(plain, folder, kind, data):
    make_cell(plain, folder, kind, data)
    if kind == "asc":
        return asc_results(folder)
    if kind == "trignames":
        return asc_results(folder, folder / "names.txt")
    found = study_results(folder, kind)
    if kind == "list":
        # The line each environment starts at, as the text of that line of the list.
        lines = split(data.replace(b"@STUDY@", bytes(folder)))
        named = []
        for line in found["names"][1]:
            number, rest = line.split("\t", 1)
            text = lines[int(number) - 1][0]
            pair = _key_line(text[3:] if text.startswith(BOM) else text)
            text = text if pair is None else pair[0] + b" = " + pair[1]
            named.append(decoded(text).lstrip("\ufeff").strip().replace(
                os.fsdecode(bytes(folder)), "<study>").replace(bytes(folder).decode("latin-1"), "<study>") +
                "\t" + rest)
        found["names"] = (found["names"][0], named)
    return found


def plain_results(plain, kind):
    if kind not in plain["results"]:
        data = plain["files"][file_of(kind)]
        plain["results"][kind] = results_of(plain, plain["root"] / "cells" / kind / "plain" / "study", kind, data)
    return plain["results"][kind]


def file_of(kind):
    return {"asc": "gen.asc", "trignames": "names.txt"}.get(kind) or STUDY_FILES[kind]


def mapped(value, mapping):
    """value with every name of mapping, as a whole word, replaced in every text."""
    if isinstance(value, str):
        for plain, text in mapping.items():
            value = re.sub(r"\b" + re.escape(plain) + r"\b", text, value)
        return value
    if isinstance(value, dict):
        return {k: mapped(v, mapping) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [mapped(v, mapping) for v in value]
    return value




def with_field_names(results):
    """results with the field names of EventTypes as the names give them: each character past
    ASCII one '_', whichever encoding its file holds it in."""
    def named(rows):
        if not isinstance(rows, list):
            return rows
        return [[row[0], row[1], [re.sub(r"[^A-Za-z0-9_]", "_", n) for n in row[2]]]
                if len(row) == 3 and row[1] == "fields" else row for row in rows]
    return {k: named(v) if k in ("mat", "fenwold mat") else v for k, v in results.items()}


def differences(got, expected):
    """The views that differ, each with what the cell gave and what it should have given."""
    got, expected = plain_value(json.loads(json.dumps(got, default=str))), \
        plain_value(json.loads(json.dumps(expected, default=str)))
    found = {}
    for key in sorted(set(got) | set(expected)):
        if got.get(key) != expected.get(key):
            a, b = got.get(key), expected.get(key)
            if isinstance(a, list) and isinstance(b, list):
                pairs = [(x, y) for x, y in zip(a, b) if x != y]
                a, b = (pairs[0] if pairs else (a[len(b):], b[len(a):]))
            found[key] = f"got {str(a)[:300]} | expected {str(b)[:300]}"
    return found


def test_plain_forms_run_whole(plain):
    """The plain forms that the cells are compared with run without a report: were they to fail,
    every cell would compare failures."""
    study = plain_results(plain, "reject.vhdr")
    assert study["exit"] == 0 and study["record"]["status"] == "done" and study["record"]["reports"] == []
    assert study["record"]["counts"]["inserted"] == 6 and study["record"]["counts"]["gapsRestored"] == 1
    assert study["fenwold exit"] == 0 and study["mat"][0][0] != "unloadable"
    asc = plain_results(plain, "trignames")
    assert asc["exit"] == 0 and ("1", "Go", "1") in asc["event log"] and ("128", "Lever", "1") in asc["event log"]
    messages = [row for row in asc["mat"] if row[0] == "EyetrackerAcq.Events.Messages.text"]
    assert "TRIAL_VAR answer fin" in messages[0][3]


@pytest.mark.parametrize("kind,quirk", list(cells()))
def test_quirk_gives_the_plain_results(plain, tmp_path, kind, quirk):
    data = quirked(kind, quirk, plain["files"][file_of(kind)])
    folder = tmp_path / (os.fsdecode(STUDY_FOLDER[quirk]) if kind == "list" and quirk in STUDY_FOLDER else "study")
    got = results_of(plain, folder, kind, data)

    ref = reference(kind, quirk, plain["files"][file_of(kind)])
    expected = results_of(plain, tmp_path / "reference" / "study", kind, ref) if ref is not None else \
        plain_results(plain, kind)
    if quirk in ("utf8", "latin1"):
        # The synchronisation recording is converted by fenwold and read by the module; the output
        # copy is made of the recording after rejection.
        expected = {view: mapped(plain_value(value), NON_ASCII[kind])
                    if not kind.startswith("sync.") or view.startswith(("fenwold", "module")) else value
                    for view, value in expected.items()}
        if kind in NAMES_TO_FIELDS:
            expected = with_field_names(expected)
        if kind in ("reject.vhdr", "reject.vmrk") and quirk == "latin1":
            # The copy keeps the input's lines: the code page line that the cell took out is absent.
            key = "copy header" if kind == "reject.vhdr" else "copy markers"
            expected[key]["[common infos]"].remove("Codepage=UTF-8")
        if kind.endswith(".vhdr") and quirk == "latin1":
            # The module says which code page the header declared: none, in this cell.
            for view in ("module", "copy module"):
                if view in expected and (not kind.startswith("sync.") or view == "module"):
                    expected[view] = {**expected[view], "codepage": None}
    if kind in ("asc", "trignames"):
        # Data.fseek holds the byte offset of every non-empty line of the file read (the first one
        # after a byte-order mark), and the module gives the same offsets.
        source = data if kind == "asc" else plain["files"]["gen.asc"]
        expected = {**expected, "line offsets": line_offsets(source),
                    "module": {**expected["module"], "line_offsets": line_offsets(source)}}
        if ref is not None and got["line offsets"] == line_offsets(ref):
            # The skipped cut line may stand among them or not.
            expected = {**expected, "line offsets": line_offsets(ref),
                        "module": {**expected["module"], "line_offsets": line_offsets(ref)}}
    if kind == "asc" and ref is not None:
        # The cut last line is skipped with a note that names it; nothing else differs.
        number = len(split(data))
        extra = [line for line in got["log"] if line not in expected["log"]]
        assert len(extra) == 1 and re.search(rf"\b{number}\b", extra[0]), got["log"]
        assert got["module"]["notes"] == got["log"]
        got = {**got, "log": [line for line in got["log"] if line not in extra],
               "module": {**got["module"], "notes": [n for n in got["module"]["notes"] if n not in extra]}}
    found = differences(got, expected)
    assert not found, "\n".join(f"{view}: {text}" for view, text in found.items())


COPY_QUIRKS = ("plain", "bom", "lf", "cr", "no_final_eol", "blank_comments", "trailing_blanks", "section_order",
               "utf8", "latin1")


def copy_cells():
    for kind in ("reject.vhdr", "reject.vmrk"):
        for quirk in COPY_QUIRKS:
            yield pytest.param(kind, quirk, id=f"{kind}-{quirk}")


@pytest.mark.parametrize("kind,quirk", list(copy_cells()))
def test_output_copy_is_one_text_like_its_input(plain, tmp_path, kind, quirk):
    """The output copy's header is its input's text, but for the names of the copy's files on
    its DataFile and MarkerFile lines; both copies end every line with CRLF, the format's own
    line end, whatever their input's lines end with, and write each section once."""
    data = plain["files"][file_of(kind)]
    data = data if quirk == "plain" else quirked(kind, quirk, data)
    folder = tmp_path / "study"
    make_cell(plain, folder, kind, data)
    code, output = run([OMBRIX, "study.txt"], folder)
    assert code == 0, output
    copy = (folder / "out" / (COPY + kind[-5:])).read_bytes()
    ends = {e for _, e in split(copy)}
    assert ends == {b"\r\n"}, f"line ends {ends} in the copy"
    sections = [text for text, _ in split(copy) if text.startswith(b"[")]
    assert len(sections) == len(set(sections)), sections
    if kind == "reject.vhdr":
        def named(text):
            text = re.sub(rb"^DataFile=s01_reject\.eeg", b"DataFile=%s.eeg" % COPY.encode(), text)
            return re.sub(rb"^MarkerFile=s01_reject\.vmrk", b"MarkerFile=%s.vmrk" % COPY.encode(), text)
        renamed = b"".join(named(text) + b"\r\n" for text, _ in split(data))
        assert copy == renamed


WIDE = {"utf-16-le": b"\xff\xfe", "utf-16-be": b"\xfe\xff"}


@pytest.mark.parametrize("encoding", list(WIDE))
@pytest.mark.parametrize("kind", [k for k in KINDS if k != "sync.vhdr"])
def test_wide_text_is_refused_by_name(plain, tmp_path, kind, encoding):
    """A text saved as "Unicode" (UTF-16, with its byte-order mark) is refused with a report that
    names the file and the way to read it, and nothing made from it is claimed done. (The
    synchronisation recording's header is no input of a run.)"""
    data = plain["files"][file_of(kind)]
    wide = WIDE[encoding] + data.decode("latin-1").encode(encoding)
    folder = tmp_path / "study"
    make_cell(plain, folder, kind, wide)
    if kind in ("asc", "trignames"):
        options = ["-t", folder / "names.txt"] if kind == "trignames" else []
        code, output = run([FENWOLD, folder / "gen.asc", "-h", folder / "out", *options], folder)
        assert code == 254, output  # the source is not parsed: "!!! Can not parse the source ASC file !!!"
    else:
        code, output = run([OMBRIX, "study.txt"], folder)
        assert code == (255 if kind == "list" else 252), output  # a failed environment: 252
        record = folder / "out" / f"{COPY}.summary.json"
        if kind != "list":
            assert json.loads(record.read_bytes())["status"] == "failed"
        assert not (folder / "out" / f"{COPY}.eeg.mat").exists()
    named = file_of(kind) if kind == "list" else f"<study>/{file_of(kind)}"  # the list as the command names it
    said = f"text in UTF-16, which is not read: save the file as UTF-8 : {named}"
    assert any(line.endswith(said) for line in console(output, folder)), output
