#!/usr/bin/env bash
# Draws a raster of a study's MAT file and a gaze plot, and checks the refusals.
#   plot_events.sh SOURCE_DIR OMBRIX MAKE_STUDY
# Where the programs do not write a kind of MAT file yet, the checks use a
# generated one of the same layout.
set -euo pipefail
source=$1 ombrix=$2 make_study=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

list=$("$make_study" "$scratch/study" --trials 8)
"$ombrix" "$list" >"$scratch/ombrix.log"
brainvision=$scratch/study/out/s01_stim-s01_reject.eeg.mat
[ -f "$brainvision" ] || brainvision=-
/usr/bin/python3 "$source/tests/tools/plot_events_test.py" "$source" "$scratch/plots" "$brainvision" -
