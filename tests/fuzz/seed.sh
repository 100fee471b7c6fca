#!/bin/sh
# Fills the seed corpora of the fuzz harnesses from the test fixtures, an
# example study and the real recordings (read, never copied into the
# repository):   tests/fuzz/seed.sh STUDY_DIR [REAL_DIR] [OUT]
#   STUDY_DIR  a folder written by make_study
#   REAL_DIR   defaults to ../shared/data/real/brainvision
#   OUT        defaults to build/fuzz/seeds
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
study=$1
real=${2:-$root/../shared/data/real/brainvision}
out=${3:-$root/build/fuzz/seeds}
sep='
--8<--
'
for target in List StimulationMap EventStimMap CleanFile Header Markers Recording Insertion; do
  mkdir -p "$out/$target"
done
# Writes standard input as a new seed of the target (each call may run in a pipeline's subshell).
seed() { cat > "$(mktemp "$out/$1/seed.XXXXXX")"; }

cat "$study/study.txt" | seed List
find "$root/tests/fixtures/lists" -type f | while read -r f; do seed List < "$f"; done
seed StimulationMap < "$study/s01_sync.eeg.event.txt"
seed EventStimMap < "$study/s01_stim.txt"
seed CleanFile < "$study/s01_clean.txt"
for f in "$study"/*.vhdr $(find "$real" -name '*.vhdr' 2>/dev/null); do head -c 16384 "$f" | seed Header; done
for f in "$study"/*.vmrk "$root"/tests/fixtures/brainvision/*.vmrk $(find "$real" -name '*.vmrk' 2>/dev/null); do
  head -c 16384 "$f" | seed Markers
done
# Recordings: header, marker file and the start of the data file.
for h in "$study"/*.vhdr $(find "$real" -name '*.vhdr' 2>/dev/null); do
  m=${h%.vhdr}.vmrk
  d=${h%.vhdr}.eeg
  [ -e "$m" ] || continue
  { head -c 8192 "$h"; printf '%s' "$sep"; head -c 8192 "$m"; if [ -e "$d" ]; then printf '%s' "$sep"; head -c 2048 "$d"; fi; } |
    seed Recording
done
{ cat "$study/s01_stim.txt"; printf '%s' "$sep"; cat "$study/s01_clean.txt"; printf '%s' "$sep"
  cat "$study/s01_sync.vmrk"; printf '%s' "$sep"; cat "$study/s01_sync.eeg.event.txt"; printf '%s' "$sep"
  cat "$study/s01_reject.vmrk"; printf '%s' "$sep"; printf '20'; } | seed Insertion
