#!/usr/bin/env bash
# Runs one libFuzzer target for a while on its committed seeds, keeping what it finds out of
# the repository. Usage: tools/run-fuzz.sh FUZZER SECONDS [SEED-DIR]
set -euo pipefail
fuzzer=$1
seconds=$2
seeds=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
args=("$work/corpus")
[ -n "$seeds" ] && [ -d "$seeds" ] && args+=("$seeds")
# A crash leaves its input in the work folder; show where, then fail.
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/" \
  -print_final_stats=1 "${args[@]}" || {
  echo "fuzzer $fuzzer failed; inputs:" >&2
  ls -l "$work" >&2
  for a in "$work"/crash-* "$work"/timeout-* "$work"/oom-* "$work"/leak-*; do
    [ -f "$a" ] && xxd "$a" | head -20 >&2
  done
  exit 1
}
