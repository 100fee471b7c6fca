#!/usr/bin/env bash
# scripts/to-bids on the example study and on a two-subject study with a
# failed environment: the official BIDS validator finds no error, MNE-Python
# reads every copy as events.tsv describes it, a rerun duplicates nothing and
# keeps what was added by hand, refusals (a foreign dataset, bad labels, two
# environments on one name) leave the folder as it was, a record that an
# older run left is not exported, nor one that another list's environment
# wrote under its names, and a tab in a path is no obstacle.
#   to_bids.sh SOURCE_DIR OMBRIX MAKE_STUDY
set -euo pipefail
source=$1 ombrix=$2 make_study=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "to-bids: $*"; exit 1; }
to_bids() { "$source/scripts/to-bids" "$@"; }
# ombrix on a list of which an environment fails or is skipped: the run ends with 252.
ombrix_not_all_done() {
  local status=0
  "$ombrix" "$1" >/dev/null || status=$?
  [ "$status" -eq 252 ] || fail "ombrix $1 ended with $status, not 252"
}

validator=$source/build/bids-validator/node_modules/bids-validator/bin/bids-validator
if [ ! -f "$validator" ]; then
  npm ping >/dev/null 2>&1 && fail "the BIDS validator is missing though npm reaches its registry: run scripts/setup"
  echo "SKIPPED: npm cannot reach its registry, so the BIDS validator is not installed"
  exit 77
fi
# No errors; the warnings are listed by their keys.
validate() {
  node "$validator" --json "$1" 2>/dev/null >"$scratch/validator.json" || true
  /usr/bin/python3 - "$scratch/validator.json" "$1" <<'EOF'
import json, sys
issues = json.load(open(sys.argv[1]))["issues"]
for e in issues["errors"]:
    print(e["key"], [f["file"]["relativePath"] for f in e["files"] if f.get("file")])
print(f"validator: {sys.argv[2]}: {len(issues['errors'])} errors, warnings:",
      " ".join(sorted(w["key"] for w in issues["warnings"])) or "none")
sys.exit(1 if issues["errors"] else 0)
EOF
}
# Every recording of a dataset against its source: the data byte for byte,
# header and marker file but for the lines that name the files, and MNE.
read_back() {
  local root=$1; shift
  local pairs=() recording copy
  for pair in "$@"; do
    recording=${pair%%=*} copy=${pair#*=}
    cmp "$copy.eeg" "$root/${recording%.vhdr}.eeg" || fail "$recording: data differ from $copy.eeg"
    for ext in vhdr vmrk; do
      diff <(grep -av '^\(DataFile\|MarkerFile\)=' "$copy.$ext") \
           <(grep -av '^\(DataFile\|MarkerFile\)=' "$root/${recording%.vhdr}.$ext") >/dev/null ||
        fail "$recording: .$ext differs from $copy.$ext beyond the file names"
    done
    pairs+=("$recording=$copy.eeg.event.txt")
  done
  /usr/bin/python3 "$source/tests/tools/bids_readback.py" "$root" "${pairs[@]}"
}

# The example study.
list=$("$make_study" "$scratch/example")
"$ombrix" "$list" >/dev/null
to_bids "$list" "$scratch/one" --task faces >/dev/null
validate "$scratch/one"
read_back "$scratch/one" "sub-s01/eeg/sub-s01_task-faces_eeg.vhdr=$scratch/example/out/s01_stim-s01_reject"

# Two subjects (the second's files renamed s02) and, between them, an
# environment whose recording is missing: it fails, without output.
"$make_study" "$scratch/s2" --seed 2 --trials 6 >/dev/null
(cd "$scratch/s2" && for f in s01_*; do mv "$f" "s02${f#s01}"; done &&
 sed -i 's/s01_/s02_/g' s02_*.vhdr s02_*.vmrk study.txt)
{ cat "$list"; echo; sed 's/s01_/s03_/g' "$list"; echo; cat "$scratch/s2/study.txt"; } >"$scratch/two.txt"
ombrix_not_all_done "$scratch/two.txt"
for session in 1 1 2; do
  to_bids "$scratch/two.txt" "$scratch/two" --task faces --session "$session" >"$scratch/out.txt" 2>"$scratch/err.txt"
  grep -q "two.txt line 8: failed in the latest run (see .*s03_stim-s03_reject.summary.json): skipped" "$scratch/err.txt" ||
    { cat "$scratch/err.txt"; fail "the failed environment is not reported"; }
  [ "$(wc -l <"$scratch/out.txt")" -eq 2 ] || { cat "$scratch/out.txt"; fail "expected two recordings written"; }
done
validate "$scratch/two"
pairs=()
for session in 1 2; do
  pairs+=("sub-s01/ses-$session/eeg/sub-s01_ses-${session}_task-faces_eeg.vhdr=$scratch/example/out/s01_stim-s01_reject"
          "sub-s02/ses-$session/eeg/sub-s02_ses-${session}_task-faces_eeg.vhdr=$scratch/s2/out/s02_stim-s02_reject")
done
read_back "$scratch/two" "${pairs[@]}"
# The reruns updated the dataset's own files instead of adding to them.
[ "$(cat "$scratch/two/participants.tsv")" = $'participant_id\nsub-s01\nsub-s02' ] ||
  { cat "$scratch/two/participants.tsv"; fail "participants.tsv"; }
[ "$(grep -c '^- sub-' "$scratch/two/README")" -eq 4 ] || { cat "$scratch/two/README"; fail "README's recordings"; }
[ "$(grep -c '"Name": "ombrix"' "$scratch/two/dataset_description.json")" -eq 1 ] ||
  fail "dataset_description.json names ombrix more than once"
# The module that read the study is of the programs' version.
version=$("$ombrix" --version)
grep -q "\"Version\": \"${version#ombrix }\"" "$scratch/two/dataset_description.json" ||
  fail "GeneratedBy does not name $version"

# A rerun fills in only what is missing: what was added by hand stays, also in
# files saved with a byte-order mark.
/usr/bin/python3 - "$scratch/two" <<'PY'
import json, os, sys
root = sys.argv[1]
path = os.path.join(root, "task-faces_events.json")
events = json.load(open(path))
events["value"]["Levels"] = {"2001": "face"}
events["value"]["Description"] = "edited by hand"
open(path, "w").write(json.dumps(events))
path = os.path.join(root, "participants.tsv")
open(path, "w", encoding="utf-8-sig").write("participant_id\tage\nsub-s01\t31\n")
path = os.path.join(root, "README")
open(path, "a").write("\nAdded by hand: the lab's notes.\n")
path = os.path.join(root, "dataset_description.json")
description = json.load(open(path))
description["Name"], description["BIDSVersion"] = "Our faces", "1.9.0"
open(path, "w", encoding="utf-8-sig").write(json.dumps(description))
PY
to_bids "$scratch/two.txt" "$scratch/two" --task faces --session 2 >/dev/null 2>&1
/usr/bin/python3 - "$scratch/two" <<'PY' || fail "a rerun replaced what was added by hand"
import json, os, sys
root = sys.argv[1]
events = json.load(open(os.path.join(root, "task-faces_events.json")))
assert events["value"]["Levels"] == {"2001": "face"} and events["value"]["Description"] == "edited by hand", events
assert "onset" in events
participants = open(os.path.join(root, "participants.tsv"), encoding="utf-8").read()
assert participants == "participant_id\tage\nsub-s01\t31\nsub-s02\tn/a\n", participants
readme = open(os.path.join(root, "README")).read()
assert "Added by hand: the lab's notes." in readme and readme.count("\n- sub-") == 4, readme
description = json.load(open(os.path.join(root, "dataset_description.json"), encoding="utf-8-sig"))
assert (description["Name"], description["BIDSVersion"]) == ("Our faces", "1.9.0"), description
PY

# Refusals: exit status 1, the message, and the folder untouched. two.txt wrote its records over
# the example's: the example is run again, so that its records are its own.
"$ombrix" "$list" >/dev/null
mkdir -p "$scratch/foreign"
printf '{"Name": "Theirs", "BIDSVersion": "1.8.0", "Authors": ["A. Author"]}\n' >"$scratch/foreign/dataset_description.json"
echo "Their dataset." >"$scratch/foreign/README"
{ cat "$list"; echo; cat "$list"; } >"$scratch/twice.txt"
state() { find "$scratch/foreign" "$scratch/one" -type f -printf '%p %s %T@\n' | sort; }
before=$(state)
while IFS='|' read -r expected args; do
  read -ra words <<<"$args"
  status=0
  to_bids "${words[@]/LIST/$list}" >/dev/null 2>"$scratch/err.txt" || status=$?
  [ "$status" -eq 1 ] || fail "$args: exit status $status, expected 1"
  grep -qF -- "$expected" "$scratch/err.txt" || { cat "$scratch/err.txt"; fail "$args: expected '$expected'"; }
  [ "$(state)" = "$before" ] || fail "$args: the refusal changed files"
done <<EOF
holds files of another dataset|LIST $scratch/foreign --task faces
task label 'face-s' is not alphanumeric|LIST $scratch/one --task face-s
session label 'a_b' is not alphanumeric|LIST $scratch/one --task faces --session a_b
subject label 's01_' is not alphanumeric|LIST $scratch/one --task faces --subject ^(s01_)
must hold exactly one group|LIST $scratch/one --task faces --subject (s)(01)
line 1: --subject ^(p[0-9]+) does not match s01_reject.eeg|LIST $scratch/one --task faces --subject ^(p[0-9]+)
EOF
# Two environments on one name, in two.txt, whose records are its own once it is run again.
ombrix_not_all_done "$scratch/two.txt"
status=0
to_bids "$scratch/two.txt" "$scratch/one" --task faces --subject '^(s)' >/dev/null 2>"$scratch/err.txt" || status=$?
[ "$status" -eq 1 ] && grep -qF "lines 1 and 15 both give sub-s_task-faces" "$scratch/err.txt" ||
  { cat "$scratch/err.txt"; fail "two environments on one name: status $status"; }
[ "$(state)" = "$before" ] || fail "two environments on one name: the refusal changed files"
# A list that names one environment twice: ombrix skips the second, and so does to-bids.
ombrix_not_all_done "$scratch/twice.txt"
to_bids "$scratch/twice.txt" "$scratch/twice" --task faces >/dev/null 2>"$scratch/err.txt"
grep -q "twice.txt line 8: its results would replace those of the environment at .*twice.txt line 1.*: skipped" \
  "$scratch/err.txt" || { cat "$scratch/err.txt"; fail "the second environment of twice.txt is not skipped"; }
# With --force the foreign dataset keeps its own fields and README.
"$ombrix" "$list" >/dev/null
to_bids "$list" "$scratch/foreign" --task faces --force >/dev/null 2>&1
validate "$scratch/foreign"
grep -q '"Authors"' "$scratch/foreign/dataset_description.json" || fail "--force dropped the foreign Authors"
[ "$(cat "$scratch/foreign/README")" = "Their dataset." ] || fail "--force wrote over the foreign README"
# A run that a full disk stops at its first environment (its output header's
# write fails, where the build can fail a call on request): the second
# environment's record is the first run's, which neither to-bids nor the study
# report takes for this run's.
{ cat "$list"; echo; cat "$scratch/s2/study.txt"; } >"$scratch/stopped.txt"
"$ombrix" "$scratch/stopped.txt" >/dev/null
status=0; OMBRIX_FAULT=write:1:ENOSPC "$ombrix" "$scratch/stopped.txt" >/dev/null 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  echo "to-bids: this build fails no call on request; the run stopped by a full disk is not checked"
else
  [ "$status" -eq 253 ] || fail "the run on a full disk ended with $status, not 253"
  status=0; to_bids "$scratch/stopped.txt" "$scratch/stopped" --task faces >/dev/null 2>"$scratch/err.txt" || status=$?
  [ "$status" -eq 1 ] || fail "to-bids exported a run that stopped: status $status"
  grep -q "stopped.txt line 1: failed in the latest run" "$scratch/err.txt" &&
    grep -q "stopped.txt line 8: not run in the latest run (its record is from an older run): skipped" "$scratch/err.txt" ||
    { cat "$scratch/err.txt"; fail "the stopped run's environments are not told apart"; }
  "$source/scripts/study-report" "$scratch/stopped.txt" -o "$scratch/stopped.html" >/dev/null
  grep -q '<tr class="none" data-line="8">.*<td class="status">not run in the latest run</td>' "$scratch/stopped.html" ||
    fail "the study report shows the older record of line 8 as this run's"
fi

# A tab in the study's folder: every name comes through the module whole.
tabbed=$("$make_study" "$scratch/with"$'\t'"tab")
"$ombrix" "$tabbed" >/dev/null
to_bids "$tabbed" "$scratch/tabbed" --task faces >/dev/null || fail "a tab in the study's path stopped to-bids"
cmp -s "$scratch/tabbed/sub-s01/eeg/sub-s01_task-faces_eeg.eeg" "$scratch/with"$'\t'"tab/out/s01_stim-s01_reject.eeg" ||
  fail "a tab in the study's path: the data differ"

# Two lists (two sites) sharing one output folder, run one after the other: site B's results lie
# under site A's names, and neither to-bids nor the study report takes them for site A's.
siteA=$("$make_study" "$scratch/siteA")
siteB=$("$make_study" "$scratch/siteB" --seed 2)
sed -i "s#^outputFullPath = .*#outputFullPath = $scratch/siteA/out#" "$siteB"
"$ombrix" "$siteA" >/dev/null && "$ombrix" "$siteB" >/dev/null
status=0; to_bids "$siteA" "$scratch/siteA-bids" --task faces >/dev/null 2>"$scratch/err.txt" || status=$?
[ "$status" -eq 1 ] && [ ! -e "$scratch/siteA-bids/sub-s01" ] || fail "site B's recording was published as site A's"
grep -q "siteA/study.txt line 1: its results are those of another list's environment (.*siteB/study.txt line 1)" \
  "$scratch/err.txt" || { cat "$scratch/err.txt"; fail "the other list's results are not named"; }
"$source/scripts/study-report" "$siteA" -o "$scratch/siteA.html" >/dev/null
grep -q '<td class="status">result of another list</td>' "$scratch/siteA.html" ||
  fail "the study report shows site B's counts as site A's"

echo "to-bids: every dataset valid, read back by MNE, refusals changed nothing"
