"""Every view of a run equals the run, on generated studies: for studies of several shapes, each
naming its recording another way (by its data file, header or marker file, a data file of another
extension), the names `ombrix --names` gives and those the module gives are the files the run
writes, and the record, as the scripts take it, is the environment's own and counts what the
output copy holds."""
import json
import os
import pathlib
import subprocess
import sys

import pytest

import ombrix
from conftest import MAKE_STUDY, OMBRIX

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
import ombrixstudy  # noqa: E402

FIELDS = ("line", "recording", "copy", "header", "markers", "log", "mat", "record", "clash")
NAMINGS = ("eeg", "vhdr", "vmrk", "vhdr-dat", "vmrk-dat")
# Studies of several shapes: trials, rejected share, markers, stimulations, seed.
SHAPES = [("--trials", "3", "--rejected", "0"), ("--trials", "20", "--rejected", "40", "--seed", "7"),
          ("--trials", "9", "--markers", "200", "--stims", "6", "--seed", "3"),
          ("--trials", "5", "--rejected", "50", "--seed", "2"), ("--trials", "14", "--seed", "11")]


def generated(folder, shape, naming):
    """A study of shape whose list names its recording after rejection as naming says."""
    listed = pathlib.Path(subprocess.run([MAKE_STUDY, str(folder), *shape], capture_output=True, text=True,
                                         check=True).stdout.strip())
    extension = naming.split("-")[0]
    if naming.endswith("-dat"):
        (folder / "s01_reject.eeg").rename(folder / "s01_reject.dat")
        for name in ("s01_reject.vhdr", "s01_reject.vmrk"):
            path = folder / name
            path.write_bytes(path.read_bytes().replace(b"DataFile=s01_reject.eeg", b"DataFile=s01_reject.dat"))
    text = listed.read_bytes().replace(b"s01_reject.eeg", b"s01_reject." + extension.encode())
    listed.write_bytes(text)
    return listed


@pytest.mark.parametrize("naming", NAMINGS)
@pytest.mark.parametrize("shape", SHAPES, ids=lambda s: "_".join(s).replace("--", ""))
def test_every_view_is_the_run(tmp_path, shape, naming):
    folder = tmp_path / "study"
    listed = generated(folder, shape, naming)
    names = subprocess.run([OMBRIX, "--names", str(listed)], capture_output=True, check=True)
    said = [tuple(os.fsdecode(f) for f in line.split(b"\t")) for line in names.stdout.splitlines() if line]
    environments, _ = ombrix.read_environment_list(listed)
    assert [tuple(str(env[f]) for f in FIELDS) for env in environments] == said

    run = subprocess.run([OMBRIX, str(listed)], capture_output=True)
    assert run.returncode == 0, run.stdout.decode(errors="replace")
    (entry,) = said
    env = dict(zip(FIELDS, entry))
    env["line"] = int(env["line"])
    # The names are the files the run wrote (the restored samples, ".raw", beside the copy are the
    # conversion's own and not among them).
    written = {str(p) for p in (folder / "out").iterdir() if p.suffix != ".raw"}
    assert written == {env[f] for f in ("copy", "header", "markers", "log", "mat", "record")}

    # The record, as the scripts take it: the environment's own, done, counting the copy's markers.
    record = json.loads(pathlib.Path(env["record"]).read_text(encoding="utf-8"))
    assert ombrixstudy.other_environment(record, str(listed), env) is None
    assert record["status"] == "done"
    counts = record["counts"]
    codes = [code for *_, code in ombrix.read_brainvision_header(env["header"])["markers"]]
    assert counts["inserted"] == sum(1 for code in codes if code >= 2000)
    assert counts["segments"] == codes.count(256)
    logged = ombrix.read_stimulation_log(env["log"])
    assert sum(count for code, (_, count) in logged.items() if code >= 2000) == counts["inserted"]
    assert counts["stimulations"] == counts["inserted"] + counts["inRejectedTrials"] + counts["notPlaced"]
