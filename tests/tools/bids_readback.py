#!/usr/bin/python3
"""Reads every recording of a BIDS dataset written by scripts/to-bids back
with MNE-Python and holds it against its events.tsv, channels.tsv, eeg.json
and the stimulation log of the output copy it came from.

    bids_readback.py ROOT RECORDING=LOG ...

RECORDING is a *_eeg.vhdr path relative to ROOT, LOG the copy's .event.txt.
Prints one line per recording; exit status 1 at the first difference.
"""
import collections
import csv
import json
import os
import re
import sys

import mne

EVENT_STIM_FIRST = 2000


def fail(message):
    print(f"BIDS read-back: {message}")
    sys.exit(1)


def rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def code_of(description):
    """MNE names markers TYPE/DESCRIPTION; the code of a stimulus follows its letter."""
    if description.startswith("New Segment/"):
        return 256
    found = re.match(r"Stimulus/\s*\S\s*(\d+)$", description)
    return int(found.group(1)) if found else None


def check(root, recording, log):
    vhdr = os.path.join(root, recording)
    base = vhdr[: -len("_eeg.vhdr")]
    raw = mne.io.read_raw_brainvision(vhdr, preload=True, verbose="error")
    sidecar = json.load(open(base + "_eeg.json", encoding="utf-8"))
    channels = rows(base + "_channels.tsv")
    events = rows(base + "_events.tsv")
    rate = raw.info["sfreq"]
    if sidecar["SamplingFrequency"] != rate or sidecar["EEGChannelCount"] != len(raw.ch_names):
        fail(f"{recording}: eeg.json says {sidecar['SamplingFrequency']} Hz, {sidecar['EEGChannelCount']} "
             f"channels; MNE reads {rate} Hz, {len(raw.ch_names)}")
    if [c["name"] for c in channels] != raw.ch_names:
        fail(f"{recording}: channels.tsv {[c['name'] for c in channels]} != MNE's {raw.ch_names}")
    if abs(sidecar["RecordingDuration"] - raw.n_times / rate) > 1e-9:
        fail(f"{recording}: RecordingDuration {sidecar['RecordingDuration']} != {raw.n_times / rate}")

    # Every row against every annotation, as (onset in microseconds, code).
    table = collections.Counter((round(float(e["onset"]) * 1e6), int(e["value"]))
                                for e in events if e["value"] != "n/a")
    annotations = collections.Counter((round(a["onset"] * 1e6), code_of(a["description"]))
                                      for a in raw.annotations if code_of(a["description"]) is not None)
    stims = sum(n for (_, code), n in table.items() if code >= EVENT_STIM_FIRST)
    if stims == 0:
        fail(f"{recording}: no EVENT_STIM row")
    if table != annotations:
        fail(f"{recording}: events.tsv and MNE differ in {sorted((table - annotations) + (annotations - table))[:6]}")
    for e in events:
        if int(e["sample"]) != round(float(e["onset"]) * rate):
            fail(f"{recording}: sample {e['sample']} does not lie at onset {e['onset']}")

    # Counts per name: the log's (names may be shared by codes) against the rows'.
    logged = collections.Counter()
    with open(log, encoding="utf-8") as f:
        for line in f:
            code, name, count = line.split()
            logged[name] += int(count)
    counted = collections.Counter(e["trial_type"] for e in events)
    if counted != logged:
        fail(f"{recording}: trial_type counts {dict(counted)} != the log's {dict(logged)}")
    print(f"BIDS read-back: {recording}: {len(events)} rows, {stims} EVENT_STIM, as MNE reads them")


def main(argv):
    root = argv[1]
    for pair in argv[2:]:
        recording, log = pair.split("=", 1)
        check(root, recording, log)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
