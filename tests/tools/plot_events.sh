#!/usr/bin/env bash
# Draws the raster of a generated study's MAT file and the gaze plot of a
# generated eye-tracker recording's MAT file, and checks the refusals.
#   plot_events.sh SOURCE_DIR OMBRIX MAKE_STUDY FENWOLD MAKE_ASC
set -euo pipefail
source=$1 ombrix=$2 make_study=$3 fenwold=$4 make_asc=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

list=$("$make_study" "$scratch/study" --trials 8)
"$ombrix" "$list" >"$scratch/ombrix.log"
brainvision=$scratch/study/out/s01_stim-s01_reject.eeg.mat
[ -f "$brainvision" ] || { cat "$scratch/ombrix.log"; echo "ombrix wrote no MAT file"; exit 1; }

# Eight seconds: fixations, saccades, triggers and a blink.
"$make_asc" "$scratch/s01.asc" 8
asc=$scratch/s01.asc.mat
if ! "$fenwold" "$scratch/s01.asc" >"$scratch/fenwold.log" 2>&1 || [ ! -f "$asc" ]; then
  cat "$scratch/fenwold.log"; echo "fenwold wrote no MAT file of the eye-tracker recording"; exit 1
fi
/usr/bin/python3 "$source/tests/tools/plot_events_test.py" "$source" "$scratch/plots" "$brainvision" "$asc"
