#!/usr/bin/env bash
# A study run as split lists through GNU parallel writes exactly what one
# sequential run of its whole list writes.
#   split_list_parallel.sh OMBRIX MAKE_STUDY SOURCE_DIR
set -euo pipefail
ombrix=$1 make_study=$2 source=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The same study of four subjects twice: once run whole, once split. All
# write into one output folder, which the split runs create at the same time;
# each subject's stimulation file has its own name, and so its output copy.
# The blocks come with both kinds of line end and runs of empty lines between them.
for side in sequential split; do
  mkdir -p "$scratch/$side"
  for s in 1 2 3 4; do
    subject=$scratch/$side/s$s
    "$make_study" "$subject" --seed "$s" --trials 6 >/dev/null
    [ "$s" -eq 1 ] || mv "$subject/s01_stim.txt" "$subject/s0${s}_stim.txt"
    sed -e "s|s01_stim.txt|s0${s}_stim.txt|" -e "s|^outputFullPath = .*|outputFullPath = $scratch/$side/out|" \
        "$subject/study.txt" >"$subject/block.txt"
    if [ "$s" -eq 2 ]; then sed 's/$/\r/' "$subject/block.txt"; else cat "$subject/block.txt"; fi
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
  for f in s0${s}_stim-s01_reject.vmrk s0${s}_stim-s01_reject.eeg.mat; do
    [ -s "$scratch/sequential/out/$f" ] || { echo "no $f for subject $s"; exit 1; }
  done
done
# The lists name each side's own folder; everything else must be the same.
/usr/bin/python3 "$source/tests/tools/compare_trees.py" "$scratch/sequential" "$scratch/split" \
  all.txt lists study.txt block.txt
