#!/usr/bin/env bash
# The README's parallel run of a split study halts at an environment that fails: ombrix ends the
# run of its list with 252, so that parallel --halt soon,fail=1 starts no later list and ends with
# that status. Let through, 252 runs every list. Skipped where GNU parallel is not installed.
#   parallel_halt.sh OMBRIX MAKE_STUDY SOURCE_DIR
set -euo pipefail
ombrix=$1 make_study=$2 source=$3
command -v parallel >/dev/null || { echo "GNU parallel is not installed: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "parallel halt: $*"; exit 1; }

# Four environments, each into its own folder; the second one's recording is missing.
list=$("$make_study" "$scratch/study" --trials 4 --samples 100)
for s in 1 2 3 4; do
  sed -e "s|^outputFullPath = .*|outputFullPath = $scratch/study/out$s|" \
      -e "$([ "$s" -eq 2 ] && echo 's|s01_reject.eeg$|absent.eeg|' || echo '')" "$list"
  printf '\n'
done >"$scratch/all.txt"
"$source/scripts/split-list" "$scratch/all.txt" "$scratch/lists" >"$scratch/lists.txt"

# One job at a time, so that which lists start is certain.
status=0
parallel -j1 --halt soon,fail=1 "$ombrix" {} <"$scratch/lists.txt" >"$scratch/halted.log" 2>&1 || status=$?
[ "$status" -eq 252 ] || { cat "$scratch/halted.log"; fail "parallel ended with $status, not 252"; }
grep -qx "1 environment: 0 done, 1 failed ($scratch/lists/environment-002.txt line 1)" "$scratch/halted.log" ||
  { cat "$scratch/halted.log"; fail "no summary line names the failed environment"; }
[ -f "$scratch/study/out1/s01_stim-s01_reject.eeg.mat" ] || fail "the first environment was not done"
for s in 3 4; do [ ! -e "$scratch/study/out$s" ] || fail "environment $s ran after the halt"; done

# With 252 let through, every list runs; the failed environment is told by its summary line.
parallel -j1 --halt soon,fail=1 "$ombrix {} || [ \$? -eq 252 ]" <"$scratch/lists.txt" >"$scratch/through.log" 2>&1 ||
  { cat "$scratch/through.log"; fail "parallel halted with 252 let through"; }
for s in 3 4; do [ -f "$scratch/study/out$s/s01_stim-s01_reject.eeg.mat" ] || fail "environment $s was not run"; done
[ "$(grep -c '^1 environment: 1 done$' "$scratch/through.log")" -eq 3 ] || fail "three lists should be done"
# The README's search of the log finds the one environment that failed.
[ "$(grep -E '^[0-9]+ environments?: .*(failed|skipped)' "$scratch/through.log")" = \
  "1 environment: 0 done, 1 failed ($scratch/lists/environment-002.txt line 1)" ] || fail "the log's search finds otherwise"
echo "parallel halt: halted at the failed environment, and ran every one with 252 let through"
