#!/bin/sh
# Runs one harness on its corpus (build/fuzz/corpus/TARGET, grown from the
# seeds), one job at a time; findings land in build/fuzz/artifacts/TARGET/.
#   tests/fuzz/run.sh TARGET [SECONDS]    e.g. tests/fuzz/run.sh Markers 240
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
fuzz=$root/build/fuzz
target=$1
seconds=${2:-240}
mkdir -p "$fuzz/corpus/$target" "$fuzz/artifacts/$target" "$fuzz/logs/$target"
# With -jobs the fuzzer's log is fuzz-0.log in the working folder.
cd "$fuzz/logs/$target"
# The reports of the readers go to standard output: closed, so the fuzzer's own lines stay readable.
exec "$fuzz/tests/fuzz/Fuzz$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -jobs=1 -workers=1 \
  -close_fd_mask=1 -artifact_prefix="$fuzz/artifacts/$target/" \
  "$fuzz/corpus/$target" "$fuzz/seeds/$target"
