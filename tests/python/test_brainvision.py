"""read_brainvision against fenwold's MAT file and the samples it reads, the memory map of a
recording without rejected stretches, and the errors a read raises."""
import pathlib
import subprocess

import numpy as np
import pytest

import ombrix
from conftest import MAKE_STUDY, fenwold, load_mat, real_files, same_as_mat

TYPES = {"INT_16": "<i2", "IEEE_FLOAT_32": "<f4", "IEEE_FLOAT_64": "<f8"}


def write_recording(folder, values, fmt="INT_16", orientation="MULTIPLEXED", markers=(), channels_text=None):
    """A recording rec.vhdr/.vmrk/.eeg of values (channels x samples) in the layout asked."""
    folder.mkdir(parents=True, exist_ok=True)
    channels = values.shape[0]
    lines = channels_text or [f"Ch{i + 1}=E{i + 1},,0.5,\u00b5V" for i in range(channels)]
    (folder / "rec.vhdr").write_text(
        "Brain Vision Data Exchange Header File Version 1.0\r\n\r\n[Common Infos]\r\nDataFile=rec.eeg\r\n"
        f"MarkerFile=rec.vmrk\r\nDataFormat=BINARY\r\nDataOrientation={orientation}\r\n"
        f"NumberOfChannels={channels}\r\nSamplingInterval=2000\r\n\r\n[Binary Infos]\r\nBinaryFormat={fmt}\r\n\r\n"
        "[Channel Infos]\r\n" + "".join(line + "\r\n" for line in lines), encoding="utf-8")
    (folder / "rec.vmrk").write_text(
        "Brain Vision Data Exchange Marker File, Version 1.0\r\n\r\n[Common Infos]\r\nDataFile=rec.eeg\r\n\r\n"
        "[Marker Infos]\r\n" + "".join(f"Mk{i + 1}={m}\r\n" for i, m in enumerate(markers)), encoding="utf-8")
    data = values.astype(TYPES[fmt])
    (folder / "rec.eeg").write_bytes((data if orientation == "VECTORIZED" else data.T).tobytes())
    return folder / "rec.vhdr"


def listing(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))


def samples_of(rec, out):
    """The samples fenwold reads, channels x samples: the ".raw" copy it wrote when it put
    rejected stretches back, else the data file."""
    data = pathlib.Path(rec["data_file"])
    raw = out / (data.stem + ".raw")
    source = raw if rec["gaps_restored"] else data
    values = np.fromfile(source, dtype=TYPES_BY_CODE[rec["binary_format"]])
    channels = len(rec["channel_names"])
    if rec["data_orientation"] == 1:
        return values.reshape(channels, -1)
    return values.reshape(-1, channels).T


TYPES_BY_CODE = {0: "<i2", 1: "<f4", 2: "<f8"}


def check_against_fenwold(vhdr, tmp_path):
    before = listing(vhdr.parent)
    done = fenwold(vhdr, tmp_path / "out")
    if done.returncode != 0:
        with pytest.raises(ombrix.ReadError) as raised:
            ombrix.read_brainvision(vhdr)
        assert raised.value.text in done.stdout + done.stderr
        return None
    rec = ombrix.read_brainvision(vhdr)
    # Nothing is written beside the recording: no ".raw" copy, no MAT file, no ".event.txt".
    assert listing(vhdr.parent) == before
    mat = next((tmp_path / "out").glob("*.mat"))
    same_as_mat(rec, load_mat(mat))
    expected = samples_of(rec, tmp_path / "out")
    assert rec["samples"].dtype == expected.dtype
    assert np.array_equal(rec["samples"], expected, equal_nan=True)
    return rec


@pytest.fixture(scope="session")
def study(tmp_path_factory):
    """The example study, and the output copies that ombrix makes of it."""
    folder = tmp_path_factory.mktemp("study")
    listed = subprocess.run([MAKE_STUDY, str(folder)], check=True, capture_output=True, text=True).stdout.strip()
    from conftest import OMBRIX
    subprocess.run([OMBRIX, listed], check=True, capture_output=True)
    return folder


def test_study_recordings_equal_mat_files(study, tmp_path):
    headers = sorted(study.rglob("*.vhdr"))
    assert headers
    restored = 0
    for i, vhdr in enumerate(headers):
        rec = check_against_fenwold(vhdr, tmp_path / str(i))
        assert rec is not None, vhdr
        restored += rec["gaps_restored"] > 0
    # The study holds recordings with rejected stretches to put back.
    assert restored > 0


@pytest.mark.parametrize("fmt", list(TYPES))
@pytest.mark.parametrize("orientation", ["MULTIPLEXED", "VECTORIZED"])
def test_unrestored_samples_are_a_memory_map_of_the_data_file(tmp_path, fmt, orientation):
    values = np.arange(3 * 50).reshape(3, 50) - 70
    vhdr = write_recording(tmp_path, values, fmt, orientation, ["Stimulus,S  7,10,1,0"])
    rec = ombrix.read_brainvision(vhdr)
    samples = rec["samples"]
    assert samples.dtype == np.dtype(TYPES[fmt]) and samples.shape == (3, 50)
    assert np.array_equal(samples, values)
    base = samples
    while base is not None and not isinstance(base, np.memmap):
        base = base.base
    assert isinstance(base, np.memmap) and not samples.flags.writeable
    assert rec["gaps_restored"] == 0 and rec["channel_units"] == ["\u00b5V"] * 3
    assert list(rec["events"]["AllEvents"]["value"]) == [7]


def test_restored_stretches_hold_the_fill_value(tmp_path):
    # 20 points, then a segment start 100 ms (50 points at 500 Hz) after the first: 30 points
    # rejected before it.
    values = np.arange(2 * 40).reshape(2, 40).astype(np.float64)
    vhdr = write_recording(tmp_path / "rec", values, "IEEE_FLOAT_32", markers=[
        "New Segment,,1,1,0,20240101100000000000", "New Segment,,21,1,0,20240101100000100000"])
    rec = ombrix.read_brainvision(vhdr)
    assert rec["gaps_restored"] == 1 and rec["samples"].shape == (2, 70)
    assert np.array_equal(rec["samples"][:, :20], values[:, :20])
    assert np.isnan(rec["samples"][:, 20:50]).all()
    assert np.array_equal(rec["samples"][:, 50:], values[:, 20:])
    check_against_fenwold(vhdr, tmp_path / "fenwold")


@pytest.mark.parametrize("path", real_files("brainvision", "*.vhdr"))
def test_real_recording_equals_mat_file(path, tmp_path):
    check_against_fenwold(path, tmp_path)


def test_failed_read_raises_and_the_interpreter_goes_on(tmp_path):
    good = write_recording(tmp_path / "good", np.zeros((2, 10)))
    refused = write_recording(tmp_path / "refused", np.zeros((2, 10)))
    refused.write_text(refused.read_text().replace("NumberOfChannels=2", "NumberOfChannels=0"))
    for path in (tmp_path / "absent.vhdr", refused):
        with pytest.raises(ombrix.ReadError) as raised:
            ombrix.read_brainvision(path)
        done = fenwold(path, tmp_path / "out")
        assert done.returncode != 0 and raised.value.text in done.stdout + done.stderr
        assert ombrix.read_brainvision(good)["n_samples"] == 10
    # The refused header is a report: the error names its site.
    error = raised.value
    assert error.site and error.location in error.text and str(error.line) in error.text


def test_bare_name_is_a_file_of_the_current_folder(tmp_path, monkeypatch):
    write_recording(tmp_path, np.arange(20).reshape(2, 10))
    monkeypatch.chdir(tmp_path)
    for name in ("rec.vhdr", "rec.eeg"):
        assert np.array_equal(ombrix.read_brainvision(name)["samples"], np.arange(20).reshape(2, 10))


def test_escaped_commas_read_alike_by_both_reads_and_the_mat_file(tmp_path):
    """A comma inside a channel's name or unit is written "\\1"; the module's reads (the
    conversion's and the insertion's, which the scripts use) and fenwold's MAT file give the same
    names."""
    names = [b"F4\\1foo", b"\\1lead", b"trail\\1", b"a\\\\1b", b"Cz"]
    lines = [f"Ch{i + 1}={name.decode()},,0.5,\u00b5V" for i, name in enumerate(names)]
    vhdr = write_recording(tmp_path / "rec", np.arange(50, dtype=np.int16).reshape(5, 10), channels_text=lines)
    rec = check_against_fenwold(vhdr, tmp_path)
    assert rec is not None
    expected = ["F4,foo", ",lead", "trail,", "a\\,b", "Cz"]
    assert rec["channel_names"] == expected
    assert ombrix.read_brainvision_header(vhdr)["channel_names"] == expected
