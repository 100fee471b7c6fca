"""How the scripts read the text files of a study, by the rules the programs
read them with (lib/text/text/TextScan.h), so that a script and ombrix never
disagree about a line, a key or a section; and how a script shows a path or a
text that is bytes. Every script reads text files through this module only.

Texts are bytes, as the files hold them:

- A UTF-8 byte-order mark at the start of a text is no part of its first line.
- Lines end at each line feed, and a carriage return just before it belongs to
  the line's end. A text that holds no line feed at all and holds carriage
  returns ends its lines at each carriage return. A last line without a line
  end is a line. Lines are numbered from 1, every line counted, blank or not,
  as an editor shows them.
- A key line is split at its first '=': the key before it and the value after
  it, each without the white space around it.
- A line whose text, without the white space around it, is '[' NAME ']' opens
  the section NAME (without the white space inside the brackets); sections are
  told apart by their names' letters, not their case, and found wherever they
  stand.
- A line whose first byte that is no white space is ';' is a comment.
- In the fields of a header's channel line and of a marker line, "\\1" stands
  for a comma inside a field.
- A text's bytes become characters by the codepage its file declares
  (Windows-1252 or Latin-1), otherwise as UTF-8 when they are valid UTF-8,
  otherwise as Latin-1, each text on its own (lib/text/text/Characters.h).
"""
import os
from typing import NamedTuple

BYTE_ORDER_MARK = b"\xef\xbb\xbf"
# White space as the programs' readers know it (Paths.h IsSpace).
WHITE = b" \t\n\v\f\r"


class Line(NamedTuple):
    """One line of a text: its number (from 1), its text without the line
    end, the line end as the text has it (b"\\n", b"\\r\\n", b"\\r", or b""
    for a last line without one) and the offset of its first byte."""
    number: int
    text: bytes
    end: bytes
    start: int

    @property
    def raw(self):
        """The line's bytes as the text holds them, its line end included."""
        return self.text + self.end


def byte_order_mark_size(data):
    """The length of the UTF-8 byte-order mark at the start of data, or 0."""
    return len(BYTE_ORDER_MARK) if data.startswith(BYTE_ORDER_MARK) else 0


def line_end(data):
    """The byte that ends the lines of data: b"\\n" in a text that holds one
    (or holds no carriage return either), else b"\\r"."""
    return b"\r" if b"\n" not in data and b"\r" in data else b"\n"


def lines(data):
    """The lines of the bytes data, in order (see Line)."""
    end = line_end(data)
    at = byte_order_mark_size(data)
    number = 0
    while at < len(data):
        number += 1
        found = data.find(end, at)
        if found < 0:
            yield Line(number, data[at:], b"", at)
            return
        text = data[at:found]
        if end == b"\n" and text.endswith(b"\r"):
            yield Line(number, text[:-1], b"\r\n", at)
        else:
            yield Line(number, text, end, at)
        at = found + 1


def key_line(text):
    """(key, value) of a "key=value" line: the bytes before its first '=' and
    after it, each without the white space around it; None for a line
    without '='."""
    key, equal, value = text.partition(b"=")
    return (key.strip(WHITE), value.strip(WHITE)) if equal else None


def section_name(text):
    """The name of the section the line opens, without the white space around
    it inside the brackets, or None for any other line."""
    stripped = text.strip(WHITE)
    if len(stripped) >= 2 and stripped.startswith(b"[") and stripped.endswith(b"]"):
        return stripped[1:-1].strip(WHITE)
    return None


def section_key(name):
    """The one name of the sections that name stands for: sections are told
    apart by their letters, not by their case."""
    return name.lower()


def has_section(data, name):
    """True when a line of data (bytes) opens the section name, wherever it stands."""
    for line in lines(data):
        found = section_name(line.text)
        if found is not None and section_key(found) == section_key(name):
            return True
    return False


class Sections(dict):
    """{section: {key: value}}, looked up by a section's name in any case."""

    def get(self, name, default=None):
        return super().get(section_key(name), default)

    def __getitem__(self, name):
        return super().__getitem__(section_key(name))

    def __contains__(self, name):
        return super().__contains__(section_key(name))


def is_comment(text):
    return text.lstrip(WHITE).startswith(b";")


def key_lines(data):
    """(section, line, key, value) of every key line of data (bytes) in file
    order, comments left out; section is the name of the section the line
    stands in, b"" before the first."""
    section = b""
    for line in lines(data):
        name = section_name(line.text)
        if name is not None:
            section = name
            continue
        pair = None if is_comment(line.text) else key_line(line.text)
        if pair is not None:
            yield (section, line) + pair


def sections(data):
    """{section: {key: value}} of a header or marker file (bytes), sections by
    name wherever they stand. A key given twice keeps its first value, as the
    programs read it (and warn of the second); a section given twice adds to
    the first."""
    found = Sections()
    for section, _, key, value in key_lines(data):
        dict.setdefault(found, section_key(section), {}).setdefault(key, value)
    return found


def fields(value):
    """The comma-separated fields of a channel line's or a marker line's value,
    each with its "\\1" turned back into the comma it stands for."""
    return [field.replace(b"\\1", b",") for field in value.split(b",")]


# The codepages a "Codepage" key names, by its name folded as the programs fold it (lower case,
# without '-', '_' and blanks); UTF-8 and any name not known leave each text to itself.
_CODEPAGES = {"ansi": "cp1252", "windows1252": "cp1252", "cp1252": "cp1252", "latin1": "latin-1",
              "iso88591": "latin-1"}
# The bytes that Windows-1252 leaves unassigned stay the control characters of their value, as in
# Latin-1, so that no byte is replaced.
_UNASSIGNED_1252 = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def codepage_of(data):
    """The value of the "Codepage" key of a header's or marker file's
    [Common Infos] (bytes), or None."""
    return sections(data).get(b"Common Infos", {}).get(b"Codepage")


def decode(text, codepage=None):
    """The characters of the bytes text by the programs' one rule: the codepage
    (bytes or str, a "Codepage" value such as "ANSI") when it names one the
    programs know, otherwise UTF-8 when text is valid UTF-8, otherwise Latin-1,
    one character a byte. No byte is replaced or dropped."""
    if isinstance(codepage, (bytes, bytearray)):
        codepage = bytes(codepage).decode("latin-1")
    folded = "".join(c for c in (codepage or "").lower() if c not in "-_ \t")
    declared = _CODEPAGES.get(folded)
    if declared is None:
        try:
            return bytes(text).decode("utf-8")
        except UnicodeDecodeError:
            declared = "latin-1"
    if declared == "latin-1":
        return bytes(text).decode("latin-1")
    return "".join(chr(b) if b in _UNASSIGNED_1252 else bytes([b]).decode("cp1252") for b in bytes(text))


def read_bytes(path):
    """The whole file at path (str or bytes) as bytes."""
    with open(path, "rb") as f:
        return f.read()


def read_text(path):
    """A UTF-8 text file (a record, a README) as str, without its byte-order
    mark; bytes that are no UTF-8 raise ValueError."""
    data = read_bytes(path)
    return data[byte_order_mark_size(data):].decode("utf-8")


# --- paths and texts shown to a reader -------------------------------------------

def as_bytes(value):
    """A path or text as bytes: str as the system's file names encode it (a
    byte that was no UTF-8 comes back as the byte it was)."""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    return os.fsencode(str(value)) if _escapable(str(value)) else str(value).encode("utf-8", "backslashreplace")


def _escapable(text):
    return all(not 0xD800 <= ord(c) <= 0xDFFF or 0xDC80 <= ord(c) <= 0xDCFF for c in text)


def shown(value):
    """A path or text (bytes, or str decoded from bytes with surrogateescape)
    as text to show: valid UTF-8 as its characters, every other byte as a
    visible backslash escape (b"Ren\\xe9e" shows as Ren\\xe9e)."""
    if not isinstance(value, (str, bytes, bytearray)):
        value = str(value)
    return as_bytes(value).decode("utf-8", "backslashreplace")


def write_path_line(stream, path):
    """Writes path and a line feed on stream (a text stream such as
    sys.stdout) as the path's own bytes, so that a program reading the output
    (parallel, xargs) gets the file's real name."""
    stream.flush()
    stream.buffer.write(as_bytes(path) + b"\n")
    stream.buffer.flush()
