#!/usr/bin/env bash
# The README's Python example, run as a reader would (from the example study's
# folder, after ombrix), lists every EVENT_STIM marker of the output: as many
# of each code as the output's stimulation log counts.
#   readme_snippet.sh SOURCE_DIR OMBRIX MAKE_STUDY
set -euo pipefail
source=$1 ombrix=$2 make_study=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "README snippet: $*"; exit 1; }

list=$("$make_study" "$scratch/example")
"$ombrix" "$list" >"$scratch/ombrix.log"

# The first Python block of the README is the one that loads the MAT file.
awk '/^```python$/ {inside = 1; next} /^```$/ && inside {exit} inside' "$source/README.md" >"$scratch/snippet.py"
grep -q 'simplify_cells=True' "$scratch/snippet.py" || fail "the README's first Python block does not load the MAT file"
(cd "$scratch/example" && /usr/bin/python3 "$scratch/snippet.py") >"$scratch/snippet.out" 2>&1 ||
  { cat "$scratch/snippet.out"; fail "the snippet failed"; }

# code -> count of the EVENT_STIM codes, from the log and from the snippet's lines.
expected=$(awk '$1 >= 2000 {print $1, $NF}' "$scratch"/example/out/*.event.txt | sort -n)
listed=$(awk '$2 == "s" && $3 >= 2000 {print $3}' "$scratch/snippet.out" | sort -n | uniq -c | awk '{print $2, $1}')
total=$(awk '{n += $2} END {print n + 0}' <<<"$expected")
[ "$total" -gt 0 ] || fail "the example study has no EVENT_STIM marker"
head -1 "$scratch/snippet.out" | grep -qx "$total EVENT_STIM markers at 1000 Hz" ||
  { cat "$scratch/snippet.out"; fail "first line should announce $total markers at 1000 Hz"; }
[ "$listed" = "$expected" ] || { cat "$scratch/snippet.out"; fail "listed codes and counts differ from the log:"$'\n'"$expected"; }
echo "README snippet: $total EVENT_STIM markers listed"
