"""How a script shows a path or a text that is bytes, and reads the files it
writes itself. The files of a study that the programs read (the environment
list, headers, marker files, stimulation logs) are read through the module
ombrix (scripts/ombrixmodule.py), by the programs' own readers.
"""
import os


def read_bytes(path):
    """The whole file at path (str or bytes) as bytes."""
    with open(path, "rb") as f:
        return f.read()


def read_text(path):
    """A UTF-8 text file (a record, a README) as str, without its byte-order
    mark; bytes that are no UTF-8 raise ValueError."""
    return read_bytes(path).decode("utf-8-sig")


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
