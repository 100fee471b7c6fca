"""What the tests of the Python module share: the programs of the build they compare with, the
real recordings, and the comparison of a recording read by the module with the MAT file that
fenwold writes for it, read back by SciPy."""
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest
import scipy.io

FENWOLD = os.environ.get("OMBRIX_FENWOLD", "")
OMBRIX = os.environ.get("OMBRIX_OMBRIX", "")
MAKE_ASC = os.environ.get("OMBRIX_MAKE_ASC", "")
MAKE_STUDY = os.environ.get("OMBRIX_MAKE_STUDY", "")
REAL = pathlib.Path(os.environ.get("OMBRIX_REAL_DATA", "") or "/nonexistent")


def real_files(kind, *patterns):
    """The real files of kind (asc, brainvision) matching patterns, for parametrize; none when the
    folder is absent, so that their tests are skipped."""
    folder = REAL / kind
    if not folder.is_dir():
        return []
    found = sorted({p for pattern in patterns for p in folder.rglob(pattern)})
    return [pytest.param(p, id=str(p.relative_to(folder))) for p in found]


def fenwold(source, out, *options):
    """Runs fenwold on source with its results in the folder out; returns the finished process."""
    out.mkdir(parents=True, exist_ok=True)
    return subprocess.run([FENWOLD, str(source), "-h", str(out), *options], capture_output=True, text=True,
                          errors="replace", cwd=out)


def load_mat(path):
    return scipy.io.loadmat(str(path), simplify_cells=True)


def _text(value):
    # An empty character matrix reads back as an empty array.
    if isinstance(value, np.ndarray) and value.size == 0:
        return ""
    return str(value).rstrip("\x00")


def same(mine, theirs, where):
    """Asserts that a value the module gives equals the MAT file's, value for value: numbers in
    any shape SciPy squeezed them to, texts without the padding of their character matrix."""
    if isinstance(mine, list):
        rows = [theirs] if isinstance(theirs, str) else list(np.atleast_1d(theirs))
        assert [_text(r) for r in rows] == [_text(m) for m in mine], where
    elif isinstance(mine, str):
        assert _text(theirs) == mine, where
    else:
        mine = np.asarray(mine)
        theirs = np.asarray(theirs)
        assert mine.size == theirs.size, f"{where}: {mine.shape} against {theirs.shape}"
        if mine.dtype.kind in "iu" and theirs.dtype.kind in "iu":
            # Signed header fields are written to uint16 fields as their bits.
            bits = 8 * theirs.dtype.itemsize
            mine = mine.astype(np.int64) % (1 << bits) if theirs.dtype.kind == "u" else mine
        assert np.array_equal(mine.reshape(theirs.shape), theirs, equal_nan=mine.dtype.kind == "f"), where


PARAMS = {"binaryFormat": "binary_format", "dataOrientation": "data_orientation", "dataType": "data_type",
          "segmentationType": "segmentation_type", "segmentDataPoints": "segment_data_points",
          "samplingRate": "sampling_rate", "nbOfSamples": "n_samples", "valNaN": "val_nan",
          "channelNames": "channel_names"}


def same_as_mat(rec, mat):
    """Asserts that rec (read_asc's or read_brainvision's) holds every field of the MAT file
    mat (loaded by load_mat) with its values: header, parameters, event codes, each event
    family field for field, the messages and, for an eye tracker, the sample matrix."""
    top = mat["EyetrackerAcq" if rec["format"] == "eyetracker" else "EegAcq"]
    params = top["Data"]["Params"]
    expected = set(PARAMS) | {"nbOfChannels"}
    if rec["format"] == "eyetracker":
        expected |= {"startTimestamp", "endTimestamp"}
        for name, value in top["AscHeader"].items():
            same(rec["header"][name], value, f"AscHeader.{name}")
        same(rec["samples"], top["Data"]["raw"], "Data.raw")
        same(rec["line_offsets"], top["Data"]["fseek"], "Data.fseek")
        same(rec["start_time"], params["startTimestamp"], "startTimestamp")
        same(rec["end_time"], params["endTimestamp"], "endTimestamp")
    else:
        expected |= {"channelGains"}
        same(rec["channel_gains"], params["channelGains"], "channelGains")
    assert set(params) == expected
    for field, key in PARAMS.items():
        if field == "valNaN" and rec["binary_format"] == 0:
            same(int(rec[key]), params[field], field)
        else:
            same(rec[key], params[field], field)
    same(len(rec["channel_names"]), params["nbOfChannels"], "nbOfChannels")

    events = dict(top["Events"])
    types = events.pop("EventTypes")
    assert sorted(int(v) for v in types.values()) == sorted(rec["event_types"])
    messages = events.pop("Messages", None)
    if messages is None:
        assert len(rec.get("messages", {"text": []})["text"]) == 0
    else:
        assert set(messages) == set(rec["messages"])
        for field in messages:
            same(rec["messages"][field], messages[field], f"Messages.{field}")
    assert list(events) == list(rec["events"])
    for family, fields in events.items():
        assert list(fields) == list(rec["events"][family]), family
        for field, value in fields.items():
            same(rec["events"][family][field], value, f"{family}.{field}")


@pytest.fixture
def copy_of(tmp_path):
    """Copies the files given into a folder of the test's own and returns the copy of the first."""
    def copy(*paths):
        target = tmp_path / "in"
        target.mkdir(exist_ok=True)
        for p in paths:
            shutil.copy(p, target)
        return target / pathlib.Path(paths[0]).name
    return copy
