#!/usr/bin/python3
"""What scripts/to-bids reads from a recording agrees with ombrix, whose
readers it uses through the module: a key given twice keeps its first value,
every DataFile/MarkerFile line names the copy's files as ombrix names its own
copy's, a stimulus description without a letter ("254") is the whole code, and
every quirk of a text file (line ends, a byte-order mark, no final line end,
blank lines, comments, trailing blanks, sections in another order) reads as
the plain file.

    to_bids_reading_test.py SOURCE_DIR   (with the module ombrix on PYTHONPATH)
"""
import importlib.machinery
import importlib.util
import os
import sys
import tempfile

source = sys.argv[1]
loader = importlib.machinery.SourceFileLoader("to_bids", os.path.join(source, "scripts", "to-bids"))
spec = importlib.util.spec_from_loader("to_bids", loader)
to_bids = importlib.util.module_from_spec(spec)
loader.exec_module(to_bids)

failures = []


def check(got, expected, what):
    if got != expected:
        failures.append(what)
        print(f"FAIL: {what}: {got!r} != {expected!r}")


def write(folder, header, markers, channels, value_bytes, samples=100):
    """The recording s01 in folder: header and marker file as given, a data file of samples."""
    path = os.path.join(folder, "s01.vhdr")
    for name, data in (("s01.vhdr", header), ("s01.vmrk", markers), ("s01.eeg", bytes(channels * value_bytes * samples))):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return path


MARKER_FILE = b"[Common Infos]\r\nDataFile=s01.eeg\r\n[Marker Infos]\r\nMk1=New Segment,,1,1,0,20140721120000000000\r\n"
header = (b"Brain Vision Data Exchange Header File Version 1.0\r\n"
          b"[Common Infos]\r\n"
          b"DataFile=s01.eeg\r\n"
          b"MarkerFile=s01.vmrk\r\n"
          b"NumberOfChannels=3\r\n"
          b"SamplingInterval=1000\r\n"
          b"NumberOfChannels=2\r\n"
          b" DataFile = other.eeg \r\n"
          b"[Binary Infos]\r\nBinaryFormat=INT_16\r\n"
          b"[Channel Infos]\r\n"
          b"Ch1=Ch1-Ch2,,0.1,uV\r\nCh2=Ch2-Ch3,,0.2,uV\r\nCh3=Ch3-Ch1,,0.3,uV\r\nCh1=late,,9,uV\r\n")
with tempfile.TemporaryDirectory() as folder:
    rate, channels, _, samples = to_bids.recording_of(write(folder, header, MARKER_FILE, 3, 2))
    check((rate, samples), (1000.0, 100), "rate and samples per channel")
    check([name for name, _, _ in channels], ["Ch1-Ch2", "Ch2-Ch3", "Ch3-Ch1"], "channels from the first lines")

renamed = to_bids.with_names(header, {b"DataFile": "sub-01_eeg.eeg", b"MarkerFile": "sub-01_eeg.vmrk"})
check(renamed.count(b"s01.eeg") + renamed.count(b"other.eeg") + renamed.count(b"s01.vmrk"), 0,
      "no line names the source's files")
check(b"DataFile=sub-01_eeg.eeg\r\n" in renamed and b" DataFile = sub-01_eeg.eeg \r\n" in renamed, True,
      "every DataFile line renamed, its spacing kept")
try:
    to_bids.with_names(MARKER_FILE, {b"MarkerFile": "x.vmrk"})
    check(False, True, "a file without the key is refused")
except to_bids.Refused as error:
    check(str(error), "names no MarkerFile", "a file without the key is refused")

# Every quirk of a text file gives what the plain file gives: the header's rate and channels (a
# "\\1" in a name is its comma), the marker file's markers.
HEADER = [b"Brain Vision Data Exchange Header File Version 1.0", b"[Common Infos]", b"DataFile=s01.eeg",
          b"NumberOfChannels=2", b"SamplingInterval=2000", b"[Binary Infos]", b"BinaryFormat=IEEE_FLOAT_32",
          b"[Channel Infos]", b"Ch1=F4\\1x,,0.1,\xc2\xb5V", b"Ch2=Cz,Ref\\1A,0.1,uV"]
MARKERS = [b"Brain Vision Data Exchange Marker File, Version 1.0", b"[Common Infos]", b"DataFile=s01.eeg",
           b"[Marker Infos]", b"Mk1=New Segment,,1,1,0,20140721120000000000", b"Mk2=Stimulus,S  1,40,1,0",
           b"Mk3=Comment,Ren\xc3\xa9e\\1 sync,42,1,0"]


def quirks(lines):
    """The file of lines in its plain form and in each quirk, by name."""
    sections = [i for i, line in enumerate(lines) if line.startswith(b"[")] + [len(lines)]
    parts = [lines[:sections[0]]] + [lines[a:b] for a, b in zip(sections, sections[1:])]
    yield "plain", b"\n".join(lines) + b"\n"
    yield "CRLF", b"\r\n".join(lines) + b"\r\n"
    yield "CR", b"\r".join(lines) + b"\r"
    yield "BOM", b"\xef\xbb\xbf" + b"\n".join(lines) + b"\n"
    yield "no final line end", b"\n".join(lines)
    yield "blank lines and comments", b"\n\n; a comment=1\n".join(lines) + b"\n"
    yield "trailing blanks", b" \t\n".join(lines) + b" \t\n"
    yield "sections in another order", b"\n".join(sum([parts[0]] + parts[:0:-1], [])) + b"\n"
    # White space around keys and '=', section names in another case with blanks inside.
    padded = [b"[ " + line[1:-1].lower() + b" ]" if line.startswith(b"[") else
              b"\t" + line.replace(b"=", b" \t= ", 1) if b"=" in line else line for line in lines]
    yield "padded keys, sections in any case", b"\n".join(padded) + b"\n"


expected = (500.0, [("F4,x", "", "µV"), ("Cz", "Ref,A", "uV")],
            [("New Segment", "", 0, 1, 256), ("Stimulus", "S  1", 39, 1, 1), ("Comment", "Renée, sync", 41, 1, None)],
            100)
with tempfile.TemporaryDirectory() as folder:
    for (quirk, header), (_, markers) in zip(quirks(HEADER), quirks(MARKERS)):
        check(to_bids.recording_of(write(folder, header, markers, 2, 4)), expected, quirk)
    # A marker file without a marker section has its definitions read wherever they stand, as the
    # programs read it.
    path = write(folder, b"\n".join(HEADER), b"\n".join(line for line in MARKERS if line != b"[Marker Infos]"), 2, 4)
    check(to_bids.recording_of(path), expected, "no marker section")
    # A stimulus's code is the number after its letter; a description without a letter is the code.
    descriptions = [b"S  1", b"R 12", b"254", b" 255", b"S255"]
    stimuli = [b"Mk%d=Stimulus,%s,%d,1,0" % (n + 2, d, n + 10) for n, d in enumerate(descriptions)]
    path = write(folder, b"\n".join(HEADER), b"\n".join(MARKERS[:5] + stimuli), 2, 4)
    check([code for *_, code in to_bids.recording_of(path)[2][1:]], [1, 12, 254, 255, 255], "codes")

# Characters as ombrix's MAT file and the module give them: each text of a file without a codepage
# on its own (UTF-8 when valid, else Latin-1), though another text of the file is of the other kind;
# a declared codepage for every text of its file.
with tempfile.TemporaryDirectory() as folder:
    names = [b"Jos\xc3\xa9", b"R\xe9", b"\x80\x81"]
    for codepage, expected in [(None, ["José", "Ré", "\x80\x81"]), (b"UTF-8", ["José", "Ré", "\x80\x81"]),
                               (b"ANSI", ["JosÃ©", "Ré", "€\x81"]), (b"Latin-1", ["JosÃ©", "Ré", "\x80\x81"])]:
        lines = [b"[Common Infos]", b"Codepage=" + codepage if codepage else b"", b"NumberOfChannels=3",
                 b"SamplingInterval=2000", b"[Binary Infos]", b"BinaryFormat=INT_16", b"[Channel Infos]"]
        header = b"\r\n".join(lines + [b"Ch%d=%s,,0.1,uV" % (n + 1, name) for n, name in enumerate(names)])
        path = write(folder, header, MARKER_FILE, 3, 2)
        check([name for name, _, _ in to_bids.recording_of(path)[1]], expected, f"channel names, codepage {codepage}")
    path = os.path.join(folder, "s01.eeg.event.txt")
    with open(path, "wb") as f:
        f.write(b"2         Se\xc3\xb1al                         2\n2006      Cibl\xe9                          1\n")
    check(to_bids.read_log(path), {2: "Señal", 2006: "Ciblé"}, "log names each by itself")

sys.exit(1 if failures else 0)
