"""read_asc against fenwold's MAT file, and the errors a read raises."""
import subprocess

import numpy as np
import pytest

import ombrix
from conftest import FENWOLD, MAKE_ASC, fenwold, load_mat, real_files, same_as_mat


@pytest.fixture(scope="module")
def asc(tmp_path_factory):
    """A generated binocular recording of 65 s: every kind of line make_asc writes, sequences
    included."""
    path = tmp_path_factory.mktemp("asc") / "gen.asc"
    subprocess.run([MAKE_ASC, str(path), "65"], check=True, capture_output=True)
    return path


@pytest.mark.parametrize("options,kwargs", [
    ((), {}),
    (("-p", "-f", "100"), {"pupil": True, "false_blink_ms": 100}),
])
def test_generated_file_equals_mat_file(asc, tmp_path, options, kwargs):
    before = sorted(p.name for p in asc.parent.iterdir())
    rec = ombrix.read_asc(asc, **kwargs)
    # The read leaves nothing beside the source: no MAT file, no log, no ".event.txt".
    assert sorted(p.name for p in asc.parent.iterdir()) == before
    assert rec["samples"].dtype == np.float64
    assert rec["samples"].shape == (len(rec["channel_names"]), rec["n_samples"])
    done = fenwold(asc, tmp_path / "out", *options)
    assert done.returncode == 0, done.stdout + done.stderr
    assert rec["notes"] and rec["notes"] == log_of(tmp_path / "out")
    same_as_mat(rec, load_mat(tmp_path / "out" / "gen.asc.mat"))


def test_trigger_names_are_the_event_names(asc, tmp_path):
    names = tmp_path / "names.txt"
    plain = ombrix.read_asc(asc)
    code = next(c for c, n in plain["event_types"].items() if n.startswith("trigger"))
    names.write_text(f"{code} lever\n")
    assert ombrix.read_asc(asc, trigger_names=names)["event_types"][code] == "lever"


def test_messages_keep_their_leading_numbers_as_the_mat_file_does(tmp_path):
    # A leading number is the tracker's offset or the message's own first word: both the text and
    # the offset keep it, and the message stays at its time.
    samples = "".join(f"{t}\t{t - 900}.0\t50.0\t900.0\t.....\n" for t in range(1000, 1011))
    path = tmp_path / "m.asc"
    path.write_text("** CONVERTED FROM C:\\data\\m.edf using edfapi 3.1\n"
                    "START\t1000 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t1000.00\n" + samples +
                    "MSG\t1004 -6 SYNCTIME\nMSG\t1005 12 trials left\nMSG\t1006 3 2 1 GO\nMSG\t1007 12\n"
                    "END\t1010 \tSAMPLES\tEVENTS\tRES\t 38.96\t 34.40\n")
    rec = ombrix.read_asc(path)
    assert rec["messages"]["text"] == ["-6 SYNCTIME", "12 trials left", "3 2 1 GO", "12"]
    assert rec["messages"]["offset"].tolist() == [-6, 12, 3, 0]
    assert rec["messages"]["time"][0].tolist() == [5, 6, 7, 8]
    done = fenwold(path, tmp_path / "out")
    assert done.returncode == 0, done.stdout + done.stderr
    same_as_mat(rec, load_mat(tmp_path / "out" / "m.asc.mat"))


@pytest.mark.parametrize("path", real_files("asc", "*.asc"))
def test_real_file_equals_mat_file(path, tmp_path):
    done = fenwold(path, tmp_path / "out")
    mat = tmp_path / "out" / (path.name + ".mat")
    if done.returncode != 0:
        # A file fenwold refuses, the module refuses with the same report.
        with pytest.raises(ombrix.ReadError) as raised:
            ombrix.read_asc(path)
        assert raised.value.text in done.stdout + done.stderr
        return
    rec = ombrix.read_asc(path)
    same_as_mat(rec, load_mat(mat))
    assert rec["notes"] == log_of(tmp_path / "out")


def log_of(out):
    """The lines of the log that fenwold wrote beside the MAT file; none without one."""
    logs = [p for p in out.iterdir() if not p.name.endswith((".mat", ".event.txt"))]
    assert len(logs) <= 1, logs
    return logs[0].read_text(errors="replace").splitlines() if logs else []


def good_lines(path):
    return path.read_bytes().split(b"\n")


@pytest.mark.parametrize("case", ["missing", "not an ASC file", "corrupted"])
def test_failed_read_raises_and_the_interpreter_goes_on(asc, tmp_path, case):
    if case == "missing":
        path = tmp_path / "absent.asc"
    elif case == "not an ASC file":
        path = tmp_path / "empty.asc"
        path.write_bytes(b"")
    else:
        # A sample whose time runs back to an earlier sample's, in the middle of the recording:
        # the console stops such a file as corrupted, and the module raises with the same text.
        lines = good_lines(asc)
        samples = [i for i in range(len(lines) // 2, len(lines)) if lines[i][:1].isdigit()]
        earlier, at = samples[0], samples[20]
        lines[at] = lines[earlier].split(b"\t")[0] + lines[at][len(lines[at].split(b"\t")[0]):]
        path = tmp_path / "corrupted.asc"
        path.write_bytes(b"\n".join(lines))
    with pytest.raises(ombrix.ReadError) as raised:
        ombrix.read_asc(path)
    error = raised.value
    assert error.text and str(error) == error.text
    done = fenwold(path, tmp_path / "out")
    assert done.returncode != 0
    assert error.text in done.stdout + done.stderr
    if error.site is not None:
        assert error.location in error.text and isinstance(error.line, int)
    # The interpreter goes on: the next read succeeds.
    assert ombrix.read_asc(asc)["n_samples"] > 0


def test_options_out_of_range_are_refused(asc):
    with pytest.raises(ValueError):
        ombrix.read_asc(asc, false_blink_ms=70000)
