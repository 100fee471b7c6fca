#!/usr/bin/python3
"""scripts/study-report, opened in a real browser: a study of one environment
that works, one that fails (its event-stimulation file is missing), one that
cannot be named (its block lacks the file keys) and one that works but could
not place every stimulation shows each as it is, the page asks for nothing
outside itself, and its picture is not blank.

    study_report_test.py SOURCE_DIR OMBRIX MAKE_STUDY

Exits 77 (skipped) when chromium is not installed.
"""
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

source, ombrix, make_study = sys.argv[1:4]
browser = shutil.which("chromium")
if not browser:
    print("SKIP: chromium is not installed (scripts/setup installs Debian's chromium)")
    sys.exit(77)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def chromium(scratch, page, *arguments):
    """Runs headless chromium on the page with a fresh profile; its standard output and the
    requests the page made (URL_REQUEST_START_JOB events of the file:// site in its net log)."""
    net = os.path.join(scratch, f"net-{len(os.listdir(scratch))}.json")
    done = subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                           f"--user-data-dir={scratch}/profile", "--no-first-run", f"--log-net-log={net}",
                           *arguments, "file://" + page], capture_output=True, timeout=120)
    with open(net) as f:
        log = json.load(f)
    start = log["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
    # The browser's own background requests have no site; the page's have its file:// site.
    requests = [event["params"]["url"] for event in log["events"]
                if event["type"] == start and "file://" in event["params"].get("site_for_cookies", "")]
    return done.stdout.decode("utf-8", "replace"), requests


class Rows(html.parser.HTMLParser):
    """The rows of the environment table: class, data-line and cell texts."""

    def __init__(self):
        super().__init__()
        self.rows, self.inside, self.cell = [], False, None

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "table" and attributes.get("id") == "environments":
            self.inside = True
        elif self.inside and tag == "tr" and "data-line" in attributes:
            self.rows.append({"class": attributes.get("class"), "line": int(attributes["data-line"]), "cells": []})
        elif self.inside and tag == "td" and self.rows:
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "table":
            self.inside = False
        elif tag == "td" and self.cell is not None:
            self.rows[-1]["cells"].append(self.cell.strip())
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


scratch = tempfile.mkdtemp()
study = os.path.join(scratch, "study")
listed = subprocess.run([make_study, study], capture_output=True, text=True, check=True).stdout.strip()
with open(listed) as f:
    block = f.read()
missing_stim = os.path.join(study, "s02_stim.txt")
unnamed = "".join(line for line in block.splitlines(True) if not line.startswith(("eegReject", "eventStim")))
study_list = os.path.join(scratch, "three.txt")
# The fourth environment's event-stimulation file has one stimulation more, before the first trial.
with open(os.path.join(study, "s01_stim.txt")) as f:
    stimulations = f.read()
with open(os.path.join(study, "s03_stim.txt"), "w") as f:
    f.write(stimulations + "7 Early 1\n")
with open(study_list, "w") as f:
    f.write(block + "\n" + block.replace("s01_stim.txt", "s02_stim.txt") + "\n" + unnamed + "\n" +
            block.replace("s01_stim.txt", "s03_stim.txt"))
lines = {1: "done", 8: "failed", 15: "no result", 20: "done"}  # where each block starts

run = subprocess.run([ombrix, study_list], capture_output=True)
# Environments failed: the run ends with the status that says so.
check(run.returncode == 252, f"ombrix ended with {run.returncode}")
report = os.path.join(scratch, "report.html")
made = subprocess.run([os.path.join(source, "scripts", "study-report"), study_list, "-o", report],
                      capture_output=True, text=True)
check(made.returncode == 0 and made.stdout.strip() == report, f"study-report: {made.stdout} {made.stderr}")
with open(os.path.join(study, "out", "s01_stim-s01_reject.summary.json")) as f:
    counts = json.load(f)["counts"]

# --- the page after its script ran ---------------------------------------------
dom, requests = chromium(scratch, report, "--dump-dom")
parser = Rows()
parser.feed(dom)
rows = {row["line"]: row for row in parser.rows}
check(sorted(rows) == sorted(lines), f"rows at lines {sorted(rows)}")
columns = ["line", "recording", "status", "trials", "kept", "rejected", "inserted", "inRejectedTrials", "notPlaced",
           "unpairedTrials", "gapsRestored", "warnings", "report"]
for line, status in lines.items():
    cells = dict(zip(columns, rows.get(line, {}).get("cells", [])))
    check(cells.get("status") == status, f"line {line}: status {cells.get('status')}, not {status}")
done = dict(zip(columns, rows.get(1, {}).get("cells", [])))
for name in ("trials", "kept", "rejected", "inserted", "inRejectedTrials", "notPlaced", "gapsRestored"):
    check(done.get(name) == str(counts[name]), f"done row: {name} {done.get(name)}, record {counts[name]}")
check(done.get("unpairedTrials") == "0" and rows.get(1, {}).get("class") == "done", f"done row: {rows.get(1)}")
# The environment that did not place every stimulation is done, and marked.
unplaced = rows.get(20, {})
cells = dict(zip(columns, unplaced.get("cells", [])))
check(unplaced.get("class") == "done unplaced" and cells.get("notPlaced") == "1" and
      cells.get("report") == "1 stimulation not placed", f"row of the environment with a stimulation not placed: {unplaced}")
check(re.search(r"<th[^>]*>\u2003before the first trial</th><td[^>]*>1</td>", dom), "the account's reason")
failed = rows.get(8, {})
check(failed.get("class") == "failed" and re.search(r"Opening log file : +" + re.escape(missing_stim),
                                                     dict(zip(columns, failed.get("cells", []))).get("report", "")),
      f"failed row: {failed}")
check(rows.get(15, {}).get("class") == "none" and "names no recording" in " ".join(rows.get(15, {}).get("cells", [])),
      f"unnamed row: {rows.get(15)}")
check(re.search(r'id="shown">4 of 4 environments shown<', dom), "the page's script did not run")
check(all(f'>{text}<' in dom for text in ("2 done", "1 failed", "1 with no result", "1 with stimulations not placed")),
      "the tally")
# Every report line of the failed environment is in its section.
with open(os.path.join(study, "out", "s02_stim-s01_reject.summary.json")) as f:
    failed_reports = json.load(f)["reports"]
check(failed_reports and all(html.escape(line, quote=False) in dom for line in failed_reports),
      f"failed section lacks its reports {failed_reports}")
check('src="data:image/png;base64,' in dom, "no raster in the page")

# --- nothing outside the page ----------------------------------------------------
with open(report, encoding="utf-8") as f:
    page = f.read()
check(all(url.startswith("file://" + report) for url in requests), f"the page asked for {requests}")
text = re.sub(r"data:image/png;base64,[A-Za-z0-9+/=]*", "", page)
check(not re.search(r"https?:|//[a-z]|@import|url\(", text, re.I), "a URL in the page's text")
outside = [ref for ref in re.findall(r'(?:src|href)\s*=\s*"([^"]*)"', page) if not ref.startswith(("#", "data:"))]
check(not outside, f"references outside the page: {outside}")
# A copy of the page with an external picture, and a script that sorts and filters as a reader's
# clicks do, leaving the rows' order and what is shown in the body's data-probe.
PROBE = """<img src="http://ombrix-report.invalid/x.png"><script>
var table = document.getElementById('environments'), headers = table.tHead.rows[0].cells;
function lines(rows) { return rows.map(function (r) { return r.getAttribute('data-line'); }).join(','); }
function all() { return Array.prototype.slice.call(table.tBodies[0].rows); }
headers[0].click(); headers[0].click();
var byLine = lines(all());
headers[2].click();
var byStatus = lines(all());
var box = document.getElementById('only-failed');
box.checked = true;
box.dispatchEvent(new Event('change'));
var shown = lines(all().filter(function (r) { return !r.classList.contains('hidden'); }));
document.body.setAttribute('data-probe', [byLine, byStatus, shown, document.getElementById('shown').textContent].join('|'));
</script></body>"""
control = os.path.join(scratch, "control.html")
with open(control, "w", encoding="utf-8") as f:
    f.write(page.replace("</body>", PROBE))
probed, requests = chromium(scratch, control, "--dump-dom")
check(any("ombrix-report.invalid" in url for url in requests),
      "the net log does not show an external request of the control page")
probe = re.search(r'data-probe="([^"]*)"', probed)
check(probe and probe.group(1) == "20,15,8,1|20,1,8,15|20,8,15|3 of 4 environments shown",
      f"sorting by line (twice), by status, then only rows that need a look: {probe and probe.group(1)}")

# --- the picture ----------------------------------------------------------------
shot = os.path.join(scratch, "shot.png")
chromium(scratch, report, "--window-size=1280,1600", f"--screenshot={shot}")
from matplotlib.image import imread  # noqa: E402

image = imread(shot)
rgb = (image[:, :, :3] * 255).astype(int).reshape(-1, 3)
colours = len({tuple(c) for c in rgb[:: max(1, len(rgb) // 200000)]})
drawn = (rgb < 240).any(axis=1).mean()
check(image.shape[1] == 1280 and colours > 20 and drawn > 0.03,
      f"screenshot looks blank: {image.shape}, {colours} colours, {drawn:.1%} drawn")

if failures:
    print(f"{len(failures)} failed; scratch kept in {scratch}")
    sys.exit(1)
shutil.rmtree(scratch)
print("study report: all checks passed")
