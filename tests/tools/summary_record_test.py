#!/usr/bin/python3
"""The record ombrix leaves beside each output copy tells what the files say:
its counts against the copy's markers, its ".event.txt", the inputs and the
files' sizes; a run that stops at a failed save and a file name that is no
UTF-8 still leave a record, in valid JSON; a record that cannot be written is
reported and the run goes on.

    summary_record_test.py OMBRIX MAKE_STUDY
"""
import json
import os
import re
import subprocess
import sys
import tempfile

ombrix, make_study = sys.argv[1], sys.argv[2]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def record_at(path):
    """The record, read as strict UTF-8 JSON, or None."""
    try:
        with open(path, "rb") as f:
            return json.loads(f.read().decode("utf-8"))
    except (OSError, ValueError) as error:
        check(False, f"{path}: {error}")
        return None


def code_counts(path):
    counts = {}
    with open(path, "rb") as f:
        for line in f:
            code, _, count = line.split()
            counts[int(code)] = int(count)
    return counts


def list_of(keys):
    return "".join(f"{key} = {value}\n" for key, value in keys.items())


scratch = tempfile.mkdtemp()
study = os.path.join(scratch, "study")
listed = subprocess.run([make_study, study], capture_output=True, text=True, check=True).stdout.strip()
run = subprocess.run([ombrix, listed], capture_output=True)
check(run.returncode == 0, f"ombrix ended with {run.returncode}")
out = os.path.join(study, "out")
copy = os.path.join(out, "s01_stim-s01_reject")
record = record_at(copy + ".summary.json") or {}
counts = record.get("counts", {})

# --- the example study: every count against the files ---------------------------
with open(listed) as f:
    keys = dict(line.rstrip("\n").split(" = ", 1) for line in f if " = " in line)
check(record.get("environment") == keys, f"environment {record.get('environment')} is not the list's {keys}")
check((record.get("program"), record.get("status"), record.get("line"), record.get("reports"), record.get("fatal"))
      == ("ombrix", "done", 1, [], None), "program, status, line, reports or fatal")
check(record.get("list") == listed and re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", record.get("started", "")),
      f"list {record.get('list')} or start {record.get('started')}")
# The version is the program's own, and the run names its list, its start and its process.
version = subprocess.run([ombrix, "--version"], capture_output=True, text=True).stdout.split()
check(version[:1] == ["ombrix"] and record.get("version") == version[-1], f"version {record.get('version')}, {version}")
run_of = record.get("run") or {}
check(run_of.get("list") == os.path.realpath(listed) and isinstance(run_of.get("process"), int)
      and re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z", run_of.get("started", "")), f"run {run_of}")

with open(copy + ".vmrk") as f:
    markers = re.findall(r"^Mk\d+=([^,]*),([^,]*),", f.read(), re.M)
codes = [int(m.group(1)) for _, d in markers if (m := re.fullmatch(r"S *(\d+)", d))]
logged = code_counts(copy + ".eeg.event.txt")
segments = sum(1 for kind, _ in markers if kind == "New Segment")
inserted = sum(1 for code in codes if code >= 2000)
check(counts.get("inserted") == inserted == sum(n for c, n in logged.items() if c >= 2000) > 0,
      f"inserted {counts.get('inserted')}: markers {inserted}, log {logged}")
check(counts.get("segments") == segments == logged.get(256) == counts.get("paired") == counts.get("kept"),
      f"segments {counts.get('segments')}, paired {counts.get('paired')}, kept {counts.get('kept')}: "
      f"{segments} in the markers, {logged.get(256)} in the log")
check(counts.get("trials") == code_counts(os.path.join(study, "s01_sync.eeg.event.txt"))[20],
      f"trials {counts.get('trials')}")
with open(os.path.join(study, "s01_clean.txt")) as f:
    rejected = len(set(f.read().split()))
check(counts.get("rejected") == rejected and counts.get("kept") == counts.get("trials") - rejected,
      f"rejected {counts.get('rejected')}, not {rejected}")
with open(os.path.join(study, "s01_stim.txt")) as f:
    check(counts.get("stimulations") == len(f.read().split()) // 3, f"stimulations {counts.get('stimulations')}")
check(counts.get("notPlaced") == 0 and counts.get("unpairedTrials") == []
      and set(counts.get("notPlacedBy", {"": 1}).values()) == {0},
      f"not placed {counts.get('notPlaced')}, by reason {counts.get('notPlacedBy')}, unpaired {counts.get('unpairedTrials')}")
# The account: every stimulation inserted, in a rejected trial or not placed; every kept trial paired
# or listed; the stimulations of rejected trials are those the clean file's trials hold.
check(counts.get("stimulations") == counts.get("inserted") + counts.get("inRejectedTrials") + counts.get("notPlaced")
      and counts.get("kept") == counts.get("paired") + len(counts.get("unpairedTrials", [])),
      f"the account does not balance: {counts}")
with open(os.path.join(study, "s01_sync.vmrk")) as f:
    starts = [int(p) for p in re.findall(r"^Mk\d+=Stimulus,S 20,(\d+),", f.read(), re.M)]
with open(os.path.join(study, "s01_clean.txt")) as f:
    clean = {int(n) for n in f.read().split()}
with open(os.path.join(study, "s01_stim.txt")) as f:
    positions = [int(p) for p in f.read().split()[2::3]]
in_rejected = sum(1 for p in positions if sum(1 for s in starts if s <= p) in clean)
check(counts.get("inRejectedTrials") == in_rejected > 0, f"in rejected trials {counts.get('inRejectedTrials')}, not {in_rejected}")
with open(copy + ".vhdr") as f:
    header = f.read()
channels = int(re.search(r"^NumberOfChannels=(\d+)", header, re.M).group(1))
width = {"INT_16": 2, "IEEE_FLOAT_32": 4, "IEEE_FLOAT_64": 8}[re.search(r"^BinaryFormat=(\w+)", header, re.M).group(1)]
check(counts.get("channels") == channels and
      counts.get("samples") * channels * width == os.path.getsize(copy + ".eeg"),
      f"channels {counts.get('channels')}, samples {counts.get('samples')}")
# The restored samples are in the raw copy, written only when gaps were put back.
check(counts.get("gapsRestored", 0) > 0 and
      counts.get("matSamples") * channels * width == os.path.getsize(copy + ".raw"),
      f"gaps restored {counts.get('gapsRestored')}, MAT samples {counts.get('matSamples')}")
# The rates are the headers' own: 1000000 / SamplingInterval of each recording.
check(counts.get("syncRate") == counts.get("recordingRate") == 1000,
      f"rates {counts.get('syncRate')} and {counts.get('recordingRate')}")
outputs = {entry["kind"]: entry for entry in record.get("outputs", [])}
check(sorted(outputs) == ["data", "header", "log", "markers", "mat", "raw"], f"outputs {sorted(outputs)}")
for entry in outputs.values():
    check(os.path.getsize(entry["path"]) == entry["bytes"], f"{entry['path']}: {entry['bytes']} bytes")
check(not [n for n in os.listdir(out) if n.endswith(".part")], "a temporary file is left")

# --- a failed save fails the environment, which leaves its record --------------
stopped = os.path.join(scratch, "stopped")
os.makedirs(os.path.join(stopped, "s01_stim-s01_reject.vhdr"))  # a folder where the header goes
with open(os.path.join(scratch, "stopped.txt"), "w") as f:
    f.write(list_of({**keys, "outputFullPath": stopped}))
run = subprocess.run([ombrix, os.path.join(scratch, "stopped.txt")], capture_output=True)
check(run.returncode == 252, f"failed save ended with {run.returncode}")
record = record_at(os.path.join(stopped, "s01_stim-s01_reject.summary.json")) or {}
fatal = "!!! Error saving data as  EegLab format -> " + os.path.join(stopped, "s01_stim-s01_reject.eeg")
check(record.get("status") == "failed" and record.get("fatal") == fatal, f"record {record}")
check(record.get("counts", {}).get("inserted") == inserted and record.get("counts", {}).get("gapsRestored") is None,
      f"counts after the insertion, none of the conversion: {record.get('counts')}")
printed = [line for line in run.stdout.decode("utf-8", "replace").split("\n") if line.startswith(("ERROR", "WARNING"))]
check(record.get("reports") == printed and printed, f"reports {record.get('reports')} are not {printed}")

# --- a record that cannot be written is reported; the run goes on -------------
blocked = os.path.join(scratch, "blocked")
record_path = os.path.join(blocked, "s01_stim-s01_reject.summary.json")
os.makedirs(record_path)  # a folder where the record goes
with open(os.path.join(scratch, "blocked.txt"), "w") as f:
    f.write(list_of({**keys, "outputFullPath": blocked}))
run = subprocess.run([ombrix, os.path.join(scratch, "blocked.txt")], capture_output=True)
output = run.stdout.decode("utf-8", "replace")
check(run.returncode == 0 and output.endswith("!!! Ombrix END !!! \n1 environment: 1 done\n") and
      "WARNING in : lib/lumevalib/lumevalib/Types.h (13) Writing the environment's record " + record_path in output and
      os.path.isfile(os.path.join(blocked, "s01_stim-s01_reject.eeg.mat")),
      f"a record that cannot be written: exit {run.returncode}, {output[-400:]}")

# --- a name that is no UTF-8: the record is still valid JSON -------------------
odd = os.path.join(scratch, "odd").encode()
stim = os.path.join(scratch, "stim").encode() + b"\xe9.txt"  # Latin-1 e acute, missing
with open(os.path.join(scratch, "odd.txt"), "wb") as f:
    f.write(list_of({**keys, "outputFullPath": "ODD", "eventStimFileFullPath": "STIM"}).encode()
            .replace(b"ODD", odd).replace(b"STIM", stim))
run = subprocess.run([ombrix, os.path.join(scratch, "odd.txt")], capture_output=True)
check(run.returncode == 252, f"missing event-stimulation file ended with {run.returncode}")
record = record_at(os.path.join(odd, b"stim\xe9-s01_reject.summary.json")) or {}
check(record.get("status") == "failed" and record.get("environment", {}).get("eventStimFileFullPath")
      == stim.decode("latin-1"), f"record {record}")
check(any("stim\u00e9.txt" in line for line in record.get("reports", [])), f"reports {record.get('reports')}")

if failures:
    print(f"{len(failures)} failed; scratch kept in {scratch}")
    sys.exit(1)
subprocess.run(["rm", "-rf", scratch])
print("summary records: all checks passed")
