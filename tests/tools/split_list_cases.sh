#!/usr/bin/env bash
# split-list finds the blocks ombrix finds, by ombrix's own reader: each list
# is a block's lines from its first key to its referenceTrigger, its bytes as
# they stand; a block that names no environment is reported as ombrix reports
# it and gets no list. A list it cannot split is refused with one line and
# exit status 1.
#   split_list_cases.sh SOURCE_DIR
set -uo pipefail
split=$1/scripts/split-list
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# name | list (printf format) | the reports expected (a grep pattern, or empty) | the lists expected, separated by '|'
e='eegRejectFileFullPath = r.eeg\n'
cases=(
  "last block without a line end|${e}referenceTrigger = 2\n\n${e}referenceTrigger = 3||${e}referenceTrigger = 2\n|${e}referenceTrigger = 3"
  "notes inside a block are its lines, notes around it are not|note\n${e}a note\nreferenceTrigger = 2\n\nend\n||${e}a note\nreferenceTrigger = 2\n"
  "block cut short by the end: reported|${e}referenceTrigger = 2\n\n${e}outputFullPath = o\n|block without referenceTrigger : .*list.txt line 4$|${e}referenceTrigger = 2\n"
  "referenceTrigger first: reported, the next block is its own|referenceTrigger = 2\n${e}referenceTrigger = 3\n|referenceTrigger first in block : .*list.txt line 1$|${e}referenceTrigger = 3\n"
  "an unknown key: reported|${e}colour = red\nreferenceTrigger = 2\n\n${e}referenceTrigger = 3\n|unknown key \"colour\", block skipped : .*list.txt line 2$|${e}referenceTrigger = 3\n"
  "CR alone ends the lines|${e//\\n/\\r}referenceTrigger = 2\r\r${e//\\n/\\r}referenceTrigger = 3||${e//\\n/\\r}referenceTrigger = 2\r|${e//\\n/\\r}referenceTrigger = 3"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r -a parts <<<"$entry"
  name=${parts[0]}
  rm -rf "$scratch/lists"
  printf "${parts[1]}" >"$scratch/list.txt"
  if ! "$split" "$scratch/list.txt" "$scratch/lists" >/dev/null 2>"$scratch/err"; then fail "$name: split-list failed"; continue; fi
  if [ -n "${parts[2]}" ]; then
    [ "$(wc -l <"$scratch/err")" -eq 1 ] && grep -q "^split-list: ERROR in : .*${parts[2]}" "$scratch/err" ||
      fail "$name: reported $(cat "$scratch/err")"
  else
    [ ! -s "$scratch/err" ] || fail "$name: reported $(cat "$scratch/err")"
  fi
  expected=$(( ${#parts[@]} - 3 ))
  found=$(ls "$scratch/lists" | wc -l)
  [ "$found" -eq "$expected" ] || { fail "$name: $found lists instead of $expected"; continue; }
  for ((i = 3; i < ${#parts[@]}; i++)); do
    file=$(printf '%s/lists/environment-%03d.txt' "$scratch" $((i - 2)))
    cmp -s "$file" <(printf "${parts[i]}") || fail "$name: $(basename "$file") holds $(od -c "$file" | head -3)"
  done
done

# Refusals: a missing list, a list without environments, a folder that cannot be made.
printf '\n\n' >"$scratch/empty.txt"
printf "${e}referenceTrigger = 2\n" >"$scratch/one.txt"
: >"$scratch/file"
for refusal in "$scratch/missing.txt $scratch/out" "$scratch/empty.txt $scratch/out" "$scratch/one.txt $scratch/file/sub"; do
  # shellcheck disable=SC2086
  "$split" $refusal >/dev/null 2>"$scratch/err"; code=$?
  [ $code -eq 1 ] && [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "split-list $refusal: exit $code, said $(cat "$scratch/err")"
done

[ $failures -eq 0 ] && echo "split-list cases pass"
exit $((failures > 0))
