"""The scripts' reader of texts (scripts/ombrixtext.py) against the programs' own text layer
(TextScan, through the module's _text_lines, _key_line and _section_name) on the same bytes: every
line, its number, whether it ended, its key and value and the section it opens, for a table of texts in every kind of line end,
with and without a byte-order mark and a final line end, blank lines, trailing blanks and mixes."""
import itertools
import pathlib
import sys

import pytest

import ombrix
from ombrix import _ombrix

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
import ombrixtext  # noqa: E402

BOM = b"\xef\xbb\xbf"
# Lines of a list, a header and a log; blank and all-blank lines, white space around keys and
# values, a second '=', a key without a value, a Latin-1 byte and a lone carriage return inside.
BODIES = {
    "list": [b"eegRejectFileFullPath = s01.vhdr", b"", b"  referenceTrigger=2  ", b"", b"note"],
    "header": [b"[Common Infos]", b"DataFile=s01.eeg", b"Ch1=Fp1,,0.1,\xb5V", b"; a comment=1", b"\t \t",
               b" = value", b"key =", b"a=b=c", b"[Channel Infos] "],
    "log": [b"1 Ren\xe9e 3", b"  2 Bob 4\t", b"", b""],
    "one line": [b"referenceTrigger = 5"],
    # Lines that open a section and lines that only look like one.
    "sections": [b"[ marker infos ]", b"[a]b]", b"[]", b"[", b"; [Marker Infos]", b"Ch1=Fp[1],,0.5",
                 b"[Marker Infos] ; note", b"\t[Binary Infos]\t"],
}
ENDS = {"LF": b"\n", "CRLF": b"\r\n", "CR": b"\r"}


def texts():
    for (name, body), (style, end), bom, final in itertools.product(BODIES.items(), ENDS.items(), (False, True),
                                                                   (True, False)):
        data = end.join(body) + (end if final else b"")
        yield pytest.param((BOM if bom else b"") + data,
                           id=f"{name}-{style}{'-BOM' if bom else ''}{'' if final else '-no final end'}")
    for name, data in [
        # A line feed anywhere decides: every carriage return not before one stays in its line.
        ("CRLF and a lone CR", b"a=1\r\nb=2\rc=3\r\nd=4"),
        ("LF and CRLF", b"a=1\nb=2\r\nc=3\n"),
        ("CR and a last LF", b"a=1\rb=2\rc=3\n"),
        ("CR CR LF", b"a=1\r\r\nb=2\r\r\n"),
        ("only line ends", b"\r\r\r"),
        ("only a BOM", BOM),
        ("a BOM and a line end", BOM + b"\r\n"),
        ("a BOM not at the start", b"a=1\n" + BOM + b"b=2\n"),
        ("empty", b""),
        ("white space of every kind", b" \t\v\fkey\v = \f value \t\r\n"),
    ]:
        yield pytest.param(data, id=name)


@pytest.mark.parametrize("data", texts())
def test_lines_and_keys_are_the_programs(data):
    theirs = _ombrix._text_lines(data)
    mine = list(ombrixtext.lines(data))
    # The programs keep a carriage return before a line feed in the line; the scripts' Line holds
    # it in its line end.
    assert [(n, line, ended) for n, line, ended in theirs] == [
        (line.number, line.text + line.end[:-1] if line.end == b"\r\n" else line.text, bool(line.end)) for line in mine]
    for (_, raw, _), line in zip(theirs, mine):
        assert ombrixtext.key_line(line.text) == _ombrix._key_line(raw), raw
        assert ombrixtext.section_name(line.text) == _ombrix._section_name(raw), raw
    # Every byte of the text is a line's, its line end's, or the byte-order mark's.
    assert b"".join(line.raw for line in mine) == data[ombrixtext.byte_order_mark_size(data):]


# Texts past ASCII: valid UTF-8, Latin-1 bytes, a mix of both in one text, the bytes Windows-1252
# leaves unassigned, a cut UTF-8 sequence and an encoded surrogate (no valid UTF-8).
TEXTS = [b"", b"plain", "Jos\u00e9 \u00b5V \u20ac".encode(), b"Ren\xe9e", "Se\u00f1al".encode() + b" R\xe9",
         bytes(range(0x80, 0xA0)), b"cut \xc3", b"\xed\xa0\x80"]


@pytest.mark.parametrize("codepage", [None, "UTF-8", "utf8", "ANSI", " Windows-1252 ", "cp1252", "Latin-1",
                                      "ISO-8859-1", "KOI8-R", ""])
def test_decode_is_the_programs(codepage):
    for text in TEXTS:
        assert ombrixtext.decode(text, codepage) == ombrix.decode_text(text, codepage), (text, codepage)
        assert ombrixtext.decode(text, codepage.encode() if codepage else None) == ombrix.decode_text(text, codepage)


@pytest.mark.parametrize("a,b", [(b"Marker Infos", b"Marker Infos"), (b"marker INFOS", b"Marker Infos"),
                                 (b"Marker Info", b"Marker Infos"), (b"Marker\xc9", b"Marker\xe9"), (b"", b"")])
def test_section_names_are_one_as_the_programs_tell(a, b):
    assert (ombrixtext.section_key(a) == ombrixtext.section_key(b)) == _ombrix._same_section_name(a, b)
