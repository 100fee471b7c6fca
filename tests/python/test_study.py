"""The module's readers of a study's files against the programs' own views of the same files: the
environment list as `ombrix --names` names it (every line, name, clash and report, whatever the
list's line ends, byte-order mark, notes or faulty blocks), each block's text as a list of its own,
a header and its markers as the conversion reads them, a stimulation log as the MAT file names its
codes, and the key values of a header set as ombrix sets them in its output copy."""
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

import ombrix
from conftest import MAKE_STUDY, OMBRIX

BOM = b"\xef\xbb\xbf"
FIELDS = ("line", "recording", "copy", "header", "markers", "log", "mat", "record", "clash")


@pytest.fixture(scope="module")
def study(tmp_path_factory):
    """The example study, run once: its list, its folder and its block's lines."""
    folder = tmp_path_factory.mktemp("study") / "study"
    listed = pathlib.Path(subprocess.run([MAKE_STUDY, str(folder)], capture_output=True, text=True,
                                         check=True).stdout.strip())
    subprocess.run([OMBRIX, str(listed)], capture_output=True, check=True)
    return listed, folder, listed.read_bytes().rstrip(b"\n").split(b"\n")


def names_mode(path):
    """`ombrix --names` of the list at path: one tuple of FIELDS for each environment, its reports."""
    done = subprocess.run([OMBRIX, "--names", str(path)], capture_output=True)
    found = [tuple(os.fsdecode(f) for f in line.split(b"\t")) for line in done.stdout.splitlines() if line]
    return found, [os.fsdecode(line) for line in done.stderr.splitlines() if line.strip()]


def module_view(path):
    environments, reports = ombrix.read_environment_list(path)
    return [tuple(str(env[f]) for f in FIELDS) for env in environments], reports


def lists(block):
    """Lists of the study's block, by name: each as its blocks' lines, how they end and what
    stands before, between and after them."""
    other = [line.replace(b"s01_stim", b"s02_stim") for line in block]
    header = [line.replace(b"s01_reject.eeg", b"s01_reject.vhdr") for line in block]
    markers = [line.replace(b"s01_reject.eeg", b"s01_reject.vmrk") for line in block]
    unknown = block[:2] + [b"colour = red"] + block[2:]
    cut = block[:-1]
    first = [block[-1]] + block
    for end in (b"\n", b"\r\n", b"\r"):
        for bom in (b"", BOM):
            yield f"{end!r}{' BOM' if bom else ''}", bom + end.join(block + [b""] + other) + end
    yield "no final line end", b"\n".join(block)
    yield "notes and blank-looking lines", b"\r\n".join([b"a note"] + block + [b" \t", b"# next", b""] + other)
    yield "the recording named by its header, its marker file, its data file", b"\n".join(
        header + [b""] + [line.replace(b"s01_stim", b"s02_stim") for line in markers] + [b""] + other) + b"\n"
    # Blocks that name no environment, and an environment whose results are an earlier one's.
    yield "faulty blocks", b"\n".join(unknown + [b""] + cut + [b""] + first + [b""] + other) + b"\n"
    yield "one environment twice", b"\n".join(block + [b""] + block + [b""] + header) + b"\n"


@pytest.mark.parametrize("name", [name for name, _ in lists([b"x"])])
def test_environment_list_is_the_names_mode(study, tmp_path, name):
    _, _, block = study
    data = dict(lists(block))[name]
    path = tmp_path / "list.txt"
    path.write_bytes(data)
    mine, theirs = module_view(path), names_mode(path)
    assert mine == theirs
    assert mine[0], "the list names no environment"
    # Each block's text is its lines as the list holds them, and names the same files as a list of
    # its own: what split-list writes.
    for number, environment in enumerate(ombrix.read_environment_list(path)[0]):
        text = environment["text"]
        assert text in data and text.rstrip(b"\r\n").endswith(block[-1])
        alone = tmp_path / f"alone-{number}.txt"
        alone.write_bytes(text)
        (piece,), _ = module_view(alone)
        assert piece[1:-1] == mine[0][number][1:-1]


def test_an_unreadable_list_is_a_read_error(tmp_path):
    with pytest.raises(ombrix.ReadError) as raised:
        ombrix.read_environment_list(tmp_path / "absent.txt")
    assert str(tmp_path / "absent.txt") in raised.value.text


def test_header_and_markers_are_the_conversions(study):
    """A recording without rejected stretches: the conversion reads the same channels, samples and
    markers (it drops markers of other types, of which the example has none)."""
    _, folder, _ = study
    recording = folder / "s01_sync.vhdr"
    header, converted = ombrix.read_brainvision_header(recording), ombrix.read_brainvision(recording)
    assert converted["gaps_restored"] == 0
    for key in ("channel_names", "channel_units", "sampling_rate", "n_samples", "binary_format", "codepage"):
        assert header[key] == converted[key], key
    assert np.array_equal(header["channel_gains"], converted["channel_gains"])
    events = converted["events"]["AllEvents"]
    assert [(code, sample) for _, _, sample, _, code in header["markers"]] == \
        list(zip(events["value"].tolist(), (events["time"][0] - 1).tolist()))
    assert header["channel_references"] == [""] * len(header["channel_names"])


def test_log_names_are_the_mat_files(study):
    _, folder, _ = study
    copy = folder / "out" / "s01_stim-s01_reject.vhdr"
    log = ombrix.read_stimulation_log(folder / "out" / "s01_stim-s01_reject.eeg.event.txt")
    assert {code: name for code, (name, _) in log.items()} == ombrix.read_brainvision(copy)["event_types"]
    # The count of each code is that of the copy's markers of it.
    codes = [code for *_, code in ombrix.read_brainvision_header(copy)["markers"]]
    assert {code: count for code, (_, count) in log.items()} == {code: codes.count(code) for code in log}


@pytest.mark.parametrize("form", ["plain", "CR and a byte-order mark", "keys twice, padded"])
def test_key_values_are_set_as_in_the_output_copy(study, tmp_path, form):
    listed, folder, _ = study
    shutil.copytree(folder, tmp_path / "study", ignore=shutil.ignore_patterns("out"))
    source = tmp_path / "study" / "s01_reject.vhdr"
    data = source.read_bytes()
    if form == "CR and a byte-order mark":
        data = BOM + data.replace(b"\n", b"\r")
    elif form == "keys twice, padded":
        data = data.replace(b"[Binary Infos]", b"  DataFile =  s01_reject.eeg \t\n MarkerFile=x\n[Binary Infos]")
    source.write_bytes(data)
    study_list = tmp_path / "study" / "study.txt"
    study_list.write_bytes(listed.read_bytes().replace(bytes(folder), bytes(tmp_path / "study")))
    subprocess.run([OMBRIX, str(study_list)], capture_output=True, check=True)
    copy = tmp_path / "study" / "out" / "s01_stim-s01_reject.vhdr"
    text, missing = ombrix.with_key_values(data, {b"DataFile": b"s01_stim-s01_reject.eeg",
                                                  b"MarkerFile": b"s01_stim-s01_reject.vmrk"})
    assert (text, missing) == (copy.read_bytes(), [])
    assert ombrix.with_key_values(data, {b"Absent": b"1"})[1] == [b"Absent"]
