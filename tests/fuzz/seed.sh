#!/bin/sh
# Fills the seed corpora of the fuzz harnesses, afresh, from an example study,
# the test fixtures and the real recordings (read, never copied into the
# repository):   tests/fuzz/seed.sh TOOLS OUT [REAL_DIR]
#   TOOLS     a build folder with examples/make_study, examples/make_asc and
#             converter/fenwold (the ASC seeds come from make_asc and from the
#             parse dumps fenwold -G writes)
#   OUT       the seed folder, one folder per harness inside
#   REAL_DIR  the real recordings (brainvision/ and asc/); none when empty
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
tools=$1
out=$2
real=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
study=$scratch/study
"$tools/examples/make_study" "$study" >/dev/null
rm -rf "$out"
sep='
--8<--
'
for target in List StimulationMap EventStimMap CleanFile Header Markers Recording Insertion StudyShapes Asc AscDump; do
  mkdir -p "$out/$target"
done
# Writes standard input as a new seed of the target (each call may run in a pipeline's subshell).
seed() { cat > "$(mktemp "$out/$1/seed.XXXXXX")"; }

cat "$study/study.txt" | seed List
find "$root/tests/fixtures/lists" -type f | while read -r f; do seed List < "$f"; done
seed StimulationMap < "$study/s01_sync.eeg.event.txt"
seed EventStimMap < "$study/s01_stim.txt"
seed CleanFile < "$study/s01_clean.txt"
for f in "$study"/*.vhdr $(find "$real/brainvision" -name '*.vhdr' 2>/dev/null); do head -c 16384 "$f" | seed Header; done
for f in "$study"/*.vmrk "$root"/tests/fixtures/brainvision/*.vmrk $(find "$real/brainvision" -name '*.vmrk' 2>/dev/null); do
  head -c 16384 "$f" | seed Markers
done
# The study's headers and marker files with their lines ended by CR alone, and with their sections
# in reverse order: a section is found by its name wherever it stands, whatever the line ends.
for f in "$study"/*.vhdr "$study"/*.vmrk; do
  case $f in *.vhdr) target=Header ;; *) target=Markers ;; esac
  sed 's/\r$//' "$f" | tr '\n' '\r' | seed $target
  awk '/^\[/ { n++ } { block[n] = block[n] $0 "\n" } END { printf "%s", block[0]; for (i = n; i > 0; i--) printf "%s", block[i] }' \
    "$f" | seed $target
done
# Recordings: header, marker file and the start of the data file.
for h in "$study"/*.vhdr $(find "$real/brainvision" -name '*.vhdr' 2>/dev/null); do
  m=${h%.vhdr}.vmrk
  d=${h%.vhdr}.eeg
  [ -e "$m" ] || continue
  { head -c 8192 "$h"; printf '%s' "$sep"; head -c 8192 "$m"; if [ -e "$d" ]; then printf '%s' "$sep"; head -c 2048 "$d"; fi; } |
    seed Recording
done
{ cat "$study/s01_stim.txt"; printf '%s' "$sep"; cat "$study/s01_clean.txt"; printf '%s' "$sep"
  cat "$study/s01_sync.vmrk"; printf '%s' "$sep"; cat "$study/s01_sync.eeg.event.txt"; printf '%s' "$sep"
  cat "$study/s01_reject.vmrk"; printf '%s' "$sep"; printf '20'; } | seed Insertion
# Study shapes: each input is the seed of a generated study.
for n in 1 2 3 4 5 6 7 8; do printf 'shape%s' "$n" | seed StudyShapes; done

# ASC files: their first 12 KiB (the header and a first stretch of body) and their last 4 KiB
# (the end time), alone and with a trigger-name file.
ascFiles=$(find "$real/asc" -type f \( -name '*.asc' -o -name '*.txt' \) ! -name README.md 2>/dev/null || true)
"$tools/examples/make_asc" "$scratch/gen.asc" 2
ascFiles="$ascFiles $scratch/gen.asc"
for f in $ascFiles; do
  { head -c 12288 "$f"; tail -c 4096 "$f"; } | seed Asc
  { head -c 8192 "$f"; printf '%s' "$sep"; printf '3 Go 4 NoGo\n300 Late\n'; } | seed Asc
done
# The generated file with the line ends of old Macintosh exports, carriage returns alone.
head -c 12288 "$scratch/gen.asc" | tr '\n' '\r' | seed Asc
# Parse dumps of small files, written by fenwold -G.
for f in $ascFiles; do
  head -c 20000 "$f" > "$scratch/cut.asc"
  if TMPDIR=$scratch "$tools/converter/fenwold" "$scratch/cut.asc" -G -p > /dev/null 2>&1 && [ -s "$scratch/cut.asc.dbg" ]; then
    seed AscDump < "$scratch/cut.asc.dbg"
  fi
  rm -f "$scratch/cut.asc.dbg"
done
