#!/usr/bin/env bash
# A study run as split lists through GNU parallel writes exactly what one
# sequential run of its whole list writes.
#   split_list_parallel.sh OMBRIX MAKE_STUDY SOURCE_DIR
set -euo pipefail
ombrix=$1 make_study=$2 source=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The same study of four subjects twice: once run whole, once split. The
# blocks come with both kinds of line end and runs of empty lines between them.
for side in sequential split; do
  mkdir -p "$scratch/$side"
  for s in 1 2 3 4; do
    "$make_study" "$scratch/$side/s$s" --seed "$s" --trials 6 >/dev/null
    if [ "$s" -eq 2 ]; then sed 's/$/\r/' "$scratch/$side/s$s/study.txt"; else cat "$scratch/$side/s$s/study.txt"; fi
    printf '\n\n\n'
  done >"$scratch/$side/all.txt"
done

"$ombrix" "$scratch/sequential/all.txt" >"$scratch/sequential.log"

"$source/scripts/split-list" "$scratch/split/all.txt" "$scratch/split/lists" >"$scratch/lists.txt"
[ "$(wc -l <"$scratch/lists.txt")" -eq 4 ] || { echo "expected 4 lists:"; cat "$scratch/lists.txt"; exit 1; }
# Each list is its block's text as it stood, empty separating lines left out.
if ! cmp <(cat "$scratch"/split/lists/*) <(grep -av '^$' "$scratch/split/all.txt"); then
  echo "the split lists do not hold the blocks' text"; exit 1
fi

parallel --halt now,fail=1 -j 4 "$ombrix" {} ::: "$scratch"/split/lists/environment-*.txt >"$scratch/parallel.log"

for s in 1 2 3 4; do
  ls "$scratch/sequential/s$s/out"/*.vmrk >/dev/null || { echo "no output for subject $s"; exit 1; }
done
# study.txt names each side's own folder; everything else must be the same.
/usr/bin/python3 "$source/tests/tools/compare_trees.py" "$scratch/sequential" "$scratch/split" \
  all.txt lists study.txt
