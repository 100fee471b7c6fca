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
# Each text input of the study also in the forms real files take (the quirks of
# tests/python/test_text_quirks.py): a byte-order mark, CRLF, LF and CR-only line ends, no final
# line end, blank lines between entries, trailing blanks, non-ASCII text in UTF-8 and in Latin-1,
# the last line cut inside its value; headers and marker files also with comments between their
# entries and their sections in another order (SECTION moved first, or last with "last").
quirks() {
  target=$1 file=$2
  { printf '\357\273\277'; cat "$file"; } | seed "$target"
  tr -d '\r' < "$file" | sed 's/$/\r/' | seed "$target"
  tr -d '\r' < "$file" | seed "$target"
  tr -d '\r' < "$file" | tr '\n' '\r' | seed "$target"
  printf '%s' "$(cat "$file")" | seed "$target"
  awk '{ print; print "" }' "$file" | seed "$target"
  sed 's/\(\r\{0,1\}\)$/ \t \1/' "$file" | seed "$target"
  # From the second line on (the first names the format of a header or marker file), the last "e"
  # after a letter in a value (a name, a path, a description) as an accented one.
  sed '2,$ s/\([ =,].*[A-Za-z]\)e/\1\xc3\xa9/' "$file" | seed "$target"
  sed '2,$ s/\([ =,].*[A-Za-z]\)e/\1\xe9/' "$file" | seed "$target"
  printf '%s' "$(tr -d '\r' < "$file")" | head -c -1 | seed "$target"
}
sections() {
  target=$1 file=$2 section=$3 place=${4:-first}
  sed '/=/a ; a comment between entries' "$file" | seed "$target"
  awk -v section="[$section]" -v place="$place" '
    /^\[/ { n++; name[n] = $0 }
    { if (n == 0) head = head $0 "\n"; else body[n] = body[n] $0 "\n" }
    END {
      printf "%s", head
      if (place == "first") for (i = 1; i <= n; i++) if (index(name[i], section) == 1) printf "%s", body[i]
      for (i = 1; i <= n; i++) if (index(name[i], section) != 1) printf "%s", body[i]
      if (place == "last") for (i = 1; i <= n; i++) if (index(name[i], section) == 1) printf "%s", body[i]
    }' "$file" | seed "$target"
}
quirks List "$study/study.txt"
quirks StimulationMap "$study/s01_sync.eeg.event.txt"
quirks EventStimMap "$study/s01_stim.txt"
quirks CleanFile "$study/s01_clean.txt"
for f in "$study"/*.vhdr; do quirks Header "$f"; sections Header "$f" "Common Infos" last; done
for f in "$study"/*.vmrk; do quirks Markers "$f"; sections Markers "$f" "Marker Infos"; done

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
# The quirks of a text: a byte-order mark, a message led by a number, a block left without END
# after an END PHASE; the same with carriage returns alone, and cut inside the value of its last
# line (no line end); a trigger-name file with a mark, a heading, CRLF and no last line end.
quirk=$scratch/quirk.asc
{
  printf '\357\273\277** CONVERTED FROM C:\\data\\q.edf using edfapi 3.1\n'
  printf 'START\t1000 \tLEFT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tLEFT\tRATE\t500.00\n'
  printf 'MSG\t1000 BEGIN PHASE TEST\n\n'
  t=1000
  while [ "$t" -le 1040 ]; do
    printf '%s\t%s.0\t50.0\t1234.0\t.....\n' "$t" $((t - 900))
    if [ "$t" -eq 1020 ]; then
      printf 'MSG\t1020 END PHASE\nMSG\t1020 12 trials left\nMSG\t1020 -6 SYNCTIME\nMSG\t1020 3 2 1 GO\nINPUT\t1020\t128\n'
    fi
    t=$((t + 2))
  done
} > "$quirk"
seed Asc < "$quirk"
tr '\n' '\r' < "$quirk" | seed Asc
{ cat "$quirk"; printf 'INPUT\t1040\t12'; } | seed Asc
{ cat "$quirk"; printf '1042\t1.0\t2.0\t12'; } | tr '\n' '\r' | seed Asc
{ cat "$quirk"; printf '%s' "$sep"; printf '\357\273\277code name\r\n128 Go\r\n\r\n3 NoGo'; } | seed Asc
# Parse dumps of small files, written by fenwold -G (the quirks' holds messages with offsets).
for f in $ascFiles $quirk; do
  head -c 20000 "$f" > "$scratch/cut.asc"
  if TMPDIR=$scratch "$tools/converter/fenwold" "$scratch/cut.asc" -G -p > /dev/null 2>&1 && [ -s "$scratch/cut.asc.dbg" ]; then
    seed AscDump < "$scratch/cut.asc.dbg"
  fi
  rm -f "$scratch/cut.asc.dbg"
done
