"""Ombrix's readers for Python: an eye tracker's ASC file and a BrainVision recording, read into
numpy arrays with the fields of the MAT file that fenwold writes, and into MNE-Python objects; and
the files of a study (its environment list with the names of each environment's results, a header
with its markers, a stimulation log), read by the readers the programs use.

    rec = ombrix.read_asc("subject.asc")
    rec["samples"]            # channels x samples, float64: the MAT file's "raw"
    rec["events"]["BlinksLeft"]["time"]
    raw = ombrix.to_mne(rec)  # an mne.io.RawArray
"""

import os

import numpy

from ._ombrix import __version__
from ._ombrix import decode_text as _decode_text
from ._ombrix import read_asc as _read_asc
from ._ombrix import read_brainvision as _read_brainvision
from ._ombrix import read_brainvision_header as _read_brainvision_header
from ._ombrix import read_environment_list as _read_environment_list
from ._ombrix import read_stimulation_log as _read_stimulation_log
from ._ombrix import with_key_values as _with_key_values

__all__ = ["ReadError", "decode_text", "read_asc", "read_brainvision", "read_brainvision_header",
           "read_environment_list", "read_stimulation_log", "to_mne", "with_key_values", "__version__"]


class ReadError(Exception):
    """A read that failed: text is the report as the console shows it; site the name of its
    report, location and line where the report places it (all None for a stop that is no report,
    such as a corrupted ASC file's)."""

    def __init__(self, text, site=None, location=None, line=None):
        super().__init__(text)
        self.text = text
        self.site = site
        self.location = location
        self.line = line


def read_asc(path, *, pupil=False, false_blink_ms=0, trigger_names=None):
    """The eye tracker's ASC file at path as a dict: "samples" (channels x samples, float64),
    "channel_names", "sampling_rate", "start_time", "end_time", "header", "events" (each family
    that holds an event: a dict of numpy arrays named as the MAT file's fields), "messages",
    "event_types" and "notes" (the warnings of the read). Texts are decoded by decode_text's rule,
    as the MAT file's are; paths as os.fsdecode decodes them. Raises ReadError."""
    # Paths go down as the system's bytes, so that a name that is not UTF-8 is found.
    return _read_asc(os.fsencode(path), pupil=pupil, false_blink_ms=false_blink_ms,
                     trigger_names=None if trigger_names is None else os.fsencode(trigger_names))


def decode_text(data, codepage=None):
    """The characters of the bytes data by the one rule that gives every text of this module and of
    the MAT files: with codepage "ANSI" (or "Windows-1252", "cp1252") each byte is a Windows-1252
    character, with "Latin-1" (or "ISO-8859-1") a Latin-1 one; with None, "UTF-8" or a name not
    known, data is UTF-8 when it is valid UTF-8 and Latin-1 otherwise. No byte is ever replaced.
    A BrainVision recording's codepage is its "codepage" (None when its header declares none)."""
    return _decode_text(bytes(data), codepage)


_SAMPLE_TYPES = {0: "<i2", 1: "<f4", 2: "<f8"}


def read_brainvision(path):
    """The BrainVision recording named by path (its header, marker or data file) as a dict like
    read_asc's. "samples" is channels x samples of the file's sample type, the rejected stretches
    put back: a read-only memory map of the data file when none was, so a recording larger than
    the memory can be read. "codepage" is the codepage its header declares (as decode_text names
    it, None when none), by which every text of the recording is decoded. Raises ReadError."""
    rec = _read_brainvision(os.fsencode(path))
    if rec["samples"] is None:
        channels, samples = len(rec["channel_names"]), int(rec["n_samples"])
        dtype = numpy.dtype(_SAMPLE_TYPES[rec["binary_format"]])
        vectorized = rec["data_orientation"] == 1
        shape = (channels, samples) if vectorized else (samples, channels)
        if samples == 0:
            rec["samples"] = numpy.zeros(shape, dtype)
        else:
            rec["samples"] = numpy.memmap(rec["data_file"], dtype=dtype, mode="r",
                                          offset=rec["data_offset"], shape=shape)
    if rec["data_orientation"] != 1:
        # Multiplexed: sample after sample in the file; the transpose is a view, not a copy.
        rec["samples"] = rec["samples"].T
    return rec


def read_brainvision_header(path):
    """The header and markers of the BrainVision recording named by path (its header, marker or
    data file) as the insertion reads them, its samples left unread: "sampling_interval",
    "sampling_rate" (0 when the header gives no interval), "binary_format", "data_orientation",
    "n_channels", "channel_names", "channel_references", "channel_units", "channel_gains",
    "n_samples" (per channel, as the data file holds them), "codepage", the "data_file",
    "header_file" and "marker_file" read, "warnings", and "markers": every marker in reading order
    as (type, description, sample counted from 0, points, code), at the sample it was written at;
    code is a stimulus's code, 256 for a segment start, None for a marker of another type. Texts
    are decoded by the header's codepage. Raises ReadError."""
    return _read_brainvision_header(os.fsencode(path))


def read_environment_list(path):
    """(environments, reports) of the environment list at path, read as ombrix reads it: each
    environment a dict of its block ("line" where its first key stands, "last_line" that of its
    referenceTrigger, "text" the bytes of those lines as the list holds them), its "keys" as read,
    the paths it gives ("recording", "event_stim", "synchro", "clean", "output", a name without a
    folder given the current one), "reference_trigger", the names of its results as ombrix writes
    them and `ombrix --names` gives them ("copy", "header", "markers", "log", "raw", "mat",
    "record"; empty when the block names no recording or event-stimulation file) and "clash", the
    environment ("LIST line N") whose results its own would replace, which ombrix skips it for
    (empty when none). reports are the lines ombrix reports about blocks that name no environment.
    Paths and reports are os.fsdecode's text of the system's bytes. Raises ReadError when the list
    cannot be read."""
    return _read_environment_list(os.fsencode(path))


def read_stimulation_log(path):
    """The stimulation log at path (a ".event.txt") as ombrix reads it: {code: (name, count)}.
    Raises ReadError."""
    return _read_stimulation_log(os.fsencode(path))


def with_key_values(data, values):
    """(text, missing): data, the bytes of a header or marker file, as ombrix writes its output
    copy's header from it, with the value of every key line whose key values names (bytes to
    bytes) replaced by its value, every line ended by CRLF and every other byte kept; missing are
    the keys of values that no line of data has."""
    return _with_key_values(bytes(data), {bytes(k): bytes(v) for k, v in values.items()})


# The factor to volts of a channel's unit as a header writes it; other units are left as they are.
_VOLTS = {"V": 1.0, "mV": 1e-3, "µV": 1e-6, "uV": 1e-6, "\u03bcV": 1e-6, "nV": 1e-9}


def _eye_channel_type(name):
    # The reader names each eye's channels "eye" with the eye and x, y or p (the pupil);
    # "blink" and the input channels are neither.
    lowered = name.lower()
    if lowered.startswith("eye") and lowered.endswith("p"):
        return "pupil"
    if lowered.startswith("eye") and lowered[-1:] in ("x", "y"):
        return "eyegaze"
    return "misc"


def _annotation_times(rec, events, rate):
    # The event families count samples from 1; an annotation counts seconds from the first one.
    onsets, durations, descriptions = [], [], []
    names = rec["event_types"]
    for row in range(len(events["value"])):
        first, after = int(events["time"][0][row]), int(events["time"][1][row])
        code = int(events["value"][row])
        onsets.append((first - 1) / rate)
        durations.append(max(after - first, 0) / rate)
        descriptions.append(names.get(code, str(code)))
    return onsets, durations, descriptions


def to_mne(rec):
    """An mne.io.RawArray of a recording that read_asc or read_brainvision gave: EEG in volts
    (each channel's resolution and unit applied), an eye tracker's gaze and pupil as MNE's
    eye-tracking channel types where this MNE has them, and every event, the inserted
    stimulations and the messages included, as annotations. Imports MNE itself."""
    import mne

    rate = float(rec["sampling_rate"])
    if rate <= 0:
        raise ValueError("the recording gives no sampling rate")
    names = list(rec["channel_names"])
    samples = rec["samples"]
    if rec["format"] == "brainvision":
        gains = numpy.asarray(rec["channel_gains"], dtype=numpy.float64)
        scale = numpy.array([g * _VOLTS.get(u or "µV", 1.0) for g, u in zip(gains, rec["channel_units"])])
        data = numpy.asarray(samples, dtype=numpy.float64) * scale[:, None]
        # Restored stretches hold the fill value; MNE takes them as missing.
        fill = rec["val_nan"]
        if rec["gaps_restored"] and numpy.isfinite(fill):
            data[numpy.asarray(samples) == fill] = numpy.nan
        types = ["eeg"] * len(names)
    else:
        data = numpy.array(samples, dtype=numpy.float64)
        data[data == rec["val_nan"]] = numpy.nan
        # MNE names the eye-tracking types from 1.4 on; an older MNE takes them as "misc".
        constants = getattr(mne.io, "get_channel_type_constants", None) or mne.io.pick.get_channel_type_constants
        known = set(constants())
        types = [t if t in known else "misc" for t in map(_eye_channel_type, names)]
    info = mne.create_info(names, rate, types)
    raw = mne.io.RawArray(data, info, verbose=False)

    onsets, durations, descriptions = [], [], []
    events = rec["events"]
    if "AllEvents" in events:
        o, d, n = _annotation_times(rec, events["AllEvents"], rate)
        onsets += o
        durations += d
        descriptions += n
    else:
        for family in events.values():
            o, d, n = _annotation_times(rec, family, rate)
            onsets += o
            durations += d
            descriptions += n
    messages = rec.get("messages")
    if messages is not None:
        for row, text in enumerate(messages["text"]):
            first, after = int(messages["time"][0][row]), int(messages["time"][1][row])
            onsets.append((first - 1) / rate)
            durations.append(max(after - first, 0) / rate)
            descriptions.append(text)
    if onsets:
        raw.set_annotations(mne.Annotations(onsets, durations, descriptions))
    return raw
