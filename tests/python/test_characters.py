"""Texts past ASCII: one rule makes characters of their bytes (ombrix.decode_text), and a MAT file
read by SciPy and by Octave and the module's read of its source give the same characters."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

import ombrix
from conftest import fenwold

MATDUMP = pathlib.Path(__file__).resolve().parents[1] / "support" / "matdump.py"
OCTAVE = shutil.which("octave-cli")
# The bytes Windows-1252 leaves unassigned, which Python's cp1252 refuses: each is the control
# character of its value.
UNASSIGNED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def asc_file(path, subject, messages):
    """A one-block ASC file that holds the messages given and, when subject is given, a header
    message naming it (itself a row of Messages), all texts as bytes."""
    lines = [b"** CONVERTED FROM C:\\data\\s01.edf using edfapi 3.1"]
    lines += [b"MSG\t1000 SUBJECT NAME " + subject] if subject else []
    lines += [b"START\t1000 \tLEFT\tSAMPLES\tEVENTS", b"SAMPLES\tGAZE\tLEFT\tRATE\t1000.00\tTRACKING\tCR\tFILTER\t2"]
    for i in range(6):
        lines.append(b"%d\t%d.0\t%d.0\t  900.0\t....." % (1000 + i, 100 + i, 200 + i))
        if i < len(messages):
            lines.append(b"MSG\t%d " % (1000 + i) + messages[i])
    lines.append(b"END\t1006 \tSAMPLES\tEVENTS\tRES\t 38.96\t 34.40")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"\n".join(lines) + b"\n")
    return path


def recording(folder, channels, codepage=None):
    """A BrainVision recording rec.vhdr/.vmrk/.eeg of 4 samples of the channels given as (name, unit)
    byte pairs; its header declares codepage when one is given."""
    folder.mkdir(parents=True, exist_ok=True)
    declared = b"Codepage=" + codepage + b"\r\n" if codepage else b""
    (folder / "rec.vhdr").write_bytes(
        b"Brain Vision Data Exchange Header File Version 1.0\r\n\r\n[Common Infos]\r\n" + declared +
        b"DataFile=rec.eeg\r\nMarkerFile=rec.vmrk\r\nDataFormat=BINARY\r\nDataOrientation=MULTIPLEXED\r\n"
        b"NumberOfChannels=%d\r\nSamplingInterval=2000\r\n\r\n[Binary Infos]\r\nBinaryFormat=INT_16\r\n\r\n"
        b"[Channel Infos]\r\n" % len(channels) +
        b"".join(b"Ch%d=%s,,0.5,%s\r\n" % (i + 1, name, unit) for i, (name, unit) in enumerate(channels)))
    (folder / "rec.vmrk").write_bytes(
        b"Brain Vision Data Exchange Marker File, Version 1.0\r\n\r\n[Common Infos]\r\nDataFile=rec.eeg\r\n\r\n"
        b"[Marker Infos]\r\nMk1=New Segment,,1,1,0\r\n")
    values = np.arange(4 * len(channels), dtype="<i2").reshape(4, len(channels))
    (folder / "rec.eeg").write_bytes(values.tobytes())
    return folder / "rec.vhdr"


def scipy_rows(mat, path):
    """The rows of the character matrix at path as tests/support/matdump.py prints them."""
    line = subprocess.run([sys.executable, str(MATDUMP), str(mat), path], check=True, capture_output=True,
                          text=True).stdout.strip()
    assert line.startswith(path + " char "), line
    return [eval(row) for row in re.findall(r"'(?:[^'\\]|\\.)*'|\"(?:[^\"\\]|\\.)*\"", line.split(" ", 3)[3])]


def octave_rows(mat, paths):
    """The rows of each character matrix at paths as Octave loads them: its characters are UTF-8
    bytes, printed as numbers and decoded here."""
    script = f"s = load('{mat}');" + "".join(
        f"v = s.{p}; for r = 1:rows(v) printf('%s\\n', num2str(double(v(r, :)))); end; printf('--\\n');"
        for p in paths)
    out = subprocess.run([OCTAVE, "--norc", "--quiet", "--eval", script], check=True, capture_output=True,
                         text=True).stdout
    blocks = out.split("--\n")[:len(paths)]
    return [[bytes(int(n) for n in row.split()).rstrip(b"\0").decode("utf-8") for row in block.splitlines()]
            for block in blocks]


def module_texts(rec, path):
    """The texts the module gives for the MAT field at path."""
    if path.endswith("channelNames"):
        return rec["channel_names"]
    if path.endswith("Messages.text"):
        return rec["messages"]["text"]
    return [rec["header"][path.rsplit(".", 1)[1]]]


# Each source: how to make it, its MAT file, and the texts expected at each path (a list of rows).
SUBJECT = "EyetrackerAcq.AscHeader.subjectName"
MESSAGES = "EyetrackerAcq.Events.Messages.text"
CHANNELS = "EegAcq.Data.Params.channelNames"
CASES = {
    # Per text: a UTF-8 subject, a Latin-1 message among UTF-8 and ASCII ones.
    "asc": (lambda d: asc_file(d / "s.asc", b"Jos\xc3\xa9", [b"R\xe9ponse donn\xe9e", b"Caf\xc3\xa9 \xe2\x82\xac",
                                                             b"plain"]),
            "s.asc.mat", {SUBJECT: ["Jos\u00e9"], MESSAGES: ["SUBJECT NAME Jos\u00e9", "R\u00e9ponse donn\u00e9e",
                                                              "Caf\u00e9 \u20ac", "plain"]}),
    # A file's only message is a one-row text, what scipy could not load as 8-bit characters.
    "asc one message": (lambda d: asc_file(d / "s.asc", None, [b"R\xe9ponse"]),
                        "s.asc.mat", {MESSAGES: ["R\u00e9ponse"]}),
    "utf-8 header": (lambda d: recording(d, [(b"Jos\xc3\xa9", b"\xc2\xb5V")]), "rec.eeg.mat", {CHANNELS: ["Jos\u00e9"]}),
    "utf-8 header, two channels": (lambda d: recording(d, [(b"Jos\xc3\xa9", b"V"), (b"Cz", b"V")], b"UTF-8"),
                                   "rec.eeg.mat", {CHANNELS: ["Jos\u00e9", "Cz"]}),
    # ANSI is Windows-1252: 0xE9 is é and 0x80 is €, for every text of the header.
    "ansi header": (lambda d: recording(d, [(b"R\xe9f\x80", b"\xb5V")], b"ANSI"), "rec.eeg.mat",
                    {CHANNELS: ["R\u00e9f\u20ac"]}),
    "ansi header, two channels": (lambda d: recording(d, [(b"\xe9", b"V"), (b"Cz", b"V")], b"ANSI"), "rec.eeg.mat",
                                  {CHANNELS: ["\u00e9", "Cz"]}),
}


@pytest.mark.skipif(OCTAVE is None, reason="Octave is not installed")
@pytest.mark.parametrize("case", list(CASES))
def test_scipy_octave_and_the_module_read_the_same_characters(case, tmp_path):
    make, mat_name, expected = CASES[case]
    source = make(tmp_path / "in")
    done = fenwold(source, tmp_path / "out")
    assert done.returncode == 0, done.stdout + done.stderr
    mat = tmp_path / "out" / mat_name
    rec = ombrix.read_asc(source) if source.suffix == ".asc" else ombrix.read_brainvision(source)
    octave = octave_rows(mat, list(expected))
    for (path, rows), by_octave in zip(expected.items(), octave):
        assert scipy_rows(mat, path) == rows, path
        assert module_texts(rec, path) == rows, path
        # Octave holds a character matrix as UTF-8 bytes, so it can give a row's characters past
        # ASCII only when the matrix has one row; with more it reads each as '?' and says so.
        assert by_octave == (rows if len(rows) == 1 else [re.sub(r"[^\x00-\x7f]", "?", r) for r in rows]), path


@pytest.mark.parametrize("data", [b"", b"plain", b"Jos\xc3\xa9", b"R\xe9ponse", b"Caf\xc3\xa9 R\xe9ponse",
                                  b"\xf0\x9f\x98\x80", b"\xed\xa0\x80", b"\xc0\xaf", bytes(range(256))])
def test_decode_text_is_the_rule_of_the_mat_files(data):
    try:
        undeclared = data.decode("utf-8")
    except UnicodeDecodeError:
        undeclared = data.decode("latin-1")
    for codepage in (None, "UTF-8", "utf8", "a codepage not known"):
        assert ombrix.decode_text(data, codepage) == undeclared, codepage
    assert ombrix.decode_text(bytearray(data)) == undeclared
    for codepage in ("Latin-1", "ISO-8859-1"):
        assert ombrix.decode_text(data, codepage) == data.decode("latin-1"), codepage
    windows = "".join(chr(b) if b in UNASSIGNED else bytes([b]).decode("cp1252") for b in data)
    for codepage in ("ANSI", "Windows-1252", "cp1252"):
        assert ombrix.decode_text(data, codepage) == windows, codepage


def test_recording_texts_follow_the_declared_codepage_into_mne(tmp_path):
    vhdr = recording(tmp_path / "in", [(b"R\xe9f", b"\xb5V"), (b"Cz", b"mV")], b"ANSI")
    rec = ombrix.read_brainvision(vhdr)
    assert rec["codepage"] == "Windows-1252"
    assert rec["channel_names"] == ["R\u00e9f", "Cz"]
    # The header's µ is a character of its codepage, so the unit scales the channel to volts.
    assert rec["channel_units"] == ["\u00b5V", "mV"]
    raw = ombrix.to_mne(rec)
    assert raw.ch_names == ["R\u00e9f", "Cz"]
    samples = np.asarray(rec["samples"], dtype=np.float64)
    assert np.allclose(raw.get_data(), samples * 0.5 * np.array([[1e-6], [1e-3]]))
    assert ombrix.read_brainvision(recording(tmp_path / "plain", [(b"Cz", b"V")]))["codepage"] is None


def test_asc_messages_keep_their_bytes_characters_in_mne(tmp_path):
    asc = asc_file(tmp_path / "s.asc", None, [b"R\xe9ponse donn\xe9e", b"Caf\xc3\xa9"])
    rec = ombrix.read_asc(asc)
    assert rec["messages"]["text"] == ["R\u00e9ponse donn\u00e9e", "Caf\u00e9"]
    descriptions = list(ombrix.to_mne(rec).annotations.description)
    assert "R\u00e9ponse donn\u00e9e" in descriptions and "Caf\u00e9" in descriptions


def test_a_path_that_is_not_utf8_opens_its_data_file_again(tmp_path):
    folder = tmp_path / os.fsdecode(b"Ren\xe9e")
    vhdr = recording(folder, [(b"Cz", b"V")])
    rec = ombrix.read_brainvision(vhdr)
    assert rec["data_file"] == str(folder / "rec.eeg")
    # Unrestored samples are a memory map of the data file, opened by that name.
    assert np.array_equal(rec["samples"], np.arange(4, dtype="<i2").reshape(1, 4))
