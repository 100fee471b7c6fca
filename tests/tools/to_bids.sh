#!/usr/bin/env bash
# scripts/to-bids on the example study and on a two-subject study with a
# failed environment: the official BIDS validator finds no error, MNE-Python
# reads every copy as events.tsv describes it, a rerun duplicates nothing, and
# refusals (a foreign dataset, bad labels, two environments on one name)
# leave the folder as it was.
#   to_bids.sh SOURCE_DIR OMBRIX MAKE_STUDY
set -euo pipefail
source=$1 ombrix=$2 make_study=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "to-bids: $*"; exit 1; }
to_bids() { "$source/scripts/to-bids" --ombrix "$ombrix" "$@"; }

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
# environment whose recording is missing: ombrix skips it, so has no output.
"$make_study" "$scratch/s2" --seed 2 --trials 6 >/dev/null
(cd "$scratch/s2" && for f in s01_*; do mv "$f" "s02${f#s01}"; done &&
 sed -i 's/s01_/s02_/g' s02_*.vhdr s02_*.vmrk study.txt)
{ cat "$list"; echo; sed 's/s01_/s03_/g' "$list"; echo; cat "$scratch/s2/study.txt"; } >"$scratch/two.txt"
"$ombrix" "$scratch/two.txt" >/dev/null
for session in 1 1 2; do
  to_bids "$scratch/two.txt" "$scratch/two" --task faces --session "$session" >"$scratch/out.txt" 2>"$scratch/err.txt"
  grep -q "two.txt line 8: no output of .*s03_reject.eeg (.*is missing): skipped" "$scratch/err.txt" ||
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

# Refusals: exit status 1, the message, and the folder untouched.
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
lines 1 and 8 both give sub-s01_task-faces|$scratch/twice.txt $scratch/one --task faces
EOF
# With --force the foreign dataset keeps its own fields and README.
to_bids "$list" "$scratch/foreign" --task faces --force >/dev/null 2>&1
validate "$scratch/foreign"
grep -q '"Authors"' "$scratch/foreign/dataset_description.json" || fail "--force dropped the foreign Authors"
[ "$(cat "$scratch/foreign/README")" = "Their dataset." ] || fail "--force wrote over the foreign README"
echo "to-bids: every dataset valid, read back by MNE, refusals changed nothing"
