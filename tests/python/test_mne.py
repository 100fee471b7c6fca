"""to_mne against MNE-Python's own BrainVision reader on the example study's output copy, and on
an eye tracker's recording."""
import subprocess

import numpy as np
import pytest

import ombrix
from conftest import MAKE_ASC, MAKE_STUDY, OMBRIX

mne = pytest.importorskip("mne")


@pytest.fixture(scope="module")
def copy(tmp_path_factory):
    """The header of the example study's output copy, EVENT_STIM markers included."""
    folder = tmp_path_factory.mktemp("study")
    listed = subprocess.run([MAKE_STUDY, str(folder)], check=True, capture_output=True, text=True).stdout.strip()
    subprocess.run([OMBRIX, listed], check=True, capture_output=True)
    headers = sorted((folder / "out").glob("*.vhdr"))
    assert headers
    return headers[0]


def code_of(description):
    # MNE writes a marker as "<type>/<description>": "Stimulus/S  7", "EVENT_STIM/2003".
    digits = "".join(c for c in description.split("/", 1)[-1] if c.isdigit())
    return int(digits) if digits else None


def test_copy_equals_mne_reading(copy):
    rec = ombrix.read_brainvision(copy)
    ours = ombrix.to_mne(rec)
    theirs = mne.io.read_raw_brainvision(str(copy), preload=True, verbose=False)
    assert ours.ch_names == theirs.ch_names and set(ours.get_channel_types()) == {"eeg"}
    assert ours.info["sfreq"] == theirs.info["sfreq"]
    # MNE reads the samples as stored; ours has the rejected stretches put back as missing
    # samples. Without them, the same volts, the header's resolution and unit applied.
    data = ours.get_data()
    kept = ~np.isnan(data).all(axis=0)
    assert rec["gaps_restored"] > 0 and not kept.all()
    assert np.allclose(data[:, kept], theirs.get_data(), rtol=1e-9, atol=0)

    # Every marker with a code: MNE's at its sample of the file, ours at the same sample on the
    # restored clock, with a name that the code has.
    restored = np.flatnonzero(kept)
    rate = rec["sampling_rate"]
    mine = [(round(o * rate), d) for o, d in zip(ours.annotations.onset, ours.annotations.description)]
    theirs_coded = [(int(restored[round(o * rate)]), code_of(d))
                    for o, d in zip(theirs.annotations.onset, theirs.annotations.description)
                    if code_of(d) is not None and not d.startswith("New Segment")]
    mine_coded = [(s, d) for s, d in mine if d != rec["event_types"].get(256)]
    assert sorted(mine_coded) == sorted((s, rec["event_types"][code]) for s, code in theirs_coded)
    # The inserted stimulations are among them.
    stims = set(int(v) for v in rec["events"]["EventStims"]["value"])
    assert stims and stims <= {code for _, code in theirs_coded}


def test_eye_tracker_recording(tmp_path):
    asc = tmp_path / "gen.asc"
    subprocess.run([MAKE_ASC, str(asc), "20"], check=True, capture_output=True)
    rec = ombrix.read_asc(asc, pupil=True)
    raw = ombrix.to_mne(rec)
    assert raw.ch_names == rec["channel_names"]
    assert raw.n_times == rec["n_samples"] and raw.info["sfreq"] == rec["sampling_rate"]
    data = raw.get_data()
    fill = rec["samples"] == rec["val_nan"]
    assert np.isnan(data[fill]).all() and np.array_equal(data[~fill], rec["samples"][~fill])
    # Every event and every message is an annotation, at its first sample.
    families = [f for name, f in rec["events"].items() if name != "AllEvents"]
    expected = sum(len(f["value"]) for f in families) if "AllEvents" not in rec["events"] else \
        len(rec["events"]["AllEvents"]["value"])
    assert len(raw.annotations) == expected + len(rec["messages"]["text"])
    messages = [a for a in raw.annotations if a["description"] in set(rec["messages"]["text"])]
    assert messages and messages[0]["onset"] == pytest.approx((rec["messages"]["time"][0][0] - 1) / rec["sampling_rate"])
