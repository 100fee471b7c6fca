#!/usr/bin/env bash
# split-list finds the blocks ombrix finds, keeps their bytes, and refuses a
# list it cannot split with one line and exit status 1.
#   split_list_cases.sh SOURCE_DIR
set -uo pipefail
split=$1/scripts/split-list
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# name | list (printf format) | the lists expected, separated by '|'
cases=(
  "last block without a line end|a = 1\nreferenceTrigger = 2\n\nb = 1\nreferenceTrigger = 3|a = 1\nreferenceTrigger = 2\n|b = 1\nreferenceTrigger = 3"
  "block cut short by the end is kept|a = 1\nreferenceTrigger = 2\n\nb = 1\nc = 2\n|a = 1\nreferenceTrigger = 2\n|b = 1\nc = 2\n"
  "trailing lines without a key open none|a = 1\nreferenceTrigger = 2\n\nnotes\n|a = 1\nreferenceTrigger = 2\n"
  "referenceTrigger first: the next line belongs to the block|referenceTrigger = 2\na = 1\nb = 1\nreferenceTrigger = 3\n|referenceTrigger = 2\na = 1\n|b = 1\nreferenceTrigger = 3\n"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r -a parts <<<"$entry"
  name=${parts[0]}
  rm -rf "$scratch/lists"
  printf "${parts[1]}" >"$scratch/list.txt"
  if ! "$split" "$scratch/list.txt" "$scratch/lists" >/dev/null; then fail "$name: split-list failed"; continue; fi
  expected=$(( ${#parts[@]} - 2 ))
  found=$(ls "$scratch/lists" | wc -l)
  [ "$found" -eq "$expected" ] || { fail "$name: $found lists instead of $expected"; continue; }
  for ((i = 2; i < ${#parts[@]}; i++)); do
    file=$(printf '%s/lists/environment-%03d.txt' "$scratch" $((i - 1)))
    cmp -s "$file" <(printf "${parts[i]}") || fail "$name: $(basename "$file") holds $(od -c "$file" | head -3)"
  done
done

# Refusals: a missing list, a list without environments, a folder that cannot be made.
printf '\n\n' >"$scratch/empty.txt"
printf 'a = 1\nreferenceTrigger = 2\n' >"$scratch/one.txt"
: >"$scratch/file"
for refusal in "$scratch/missing.txt $scratch/out" "$scratch/empty.txt $scratch/out" "$scratch/one.txt $scratch/file/sub"; do
  # shellcheck disable=SC2086
  "$split" $refusal >/dev/null 2>"$scratch/err"; code=$?
  [ $code -eq 1 ] && [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "split-list $refusal: exit $code, said $(cat "$scratch/err")"
done

[ $failures -eq 0 ] && echo "split-list cases pass"
exit $((failures > 0))
