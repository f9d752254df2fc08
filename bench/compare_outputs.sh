#!/bin/sh
# Checks that a speed change changed no output: runs the benchmark's preview, billing run
# and month-end on the same generated agency with two builds (fixed clocks) and compares
# the dumps of every data file, the printed reports and the run summaries byte for byte.
# Usage: bench/compare_outputs.sh BIN_BEFORE BIN_AFTER [ENTRIES...]   (default 2000 20000)
set -eu
[ $# -ge 2 ] || { echo "usage: $0 BIN_BEFORE BIN_AFTER [ENTRIES...]" >&2; exit 2; }
before=$1 after=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d "${TMPDIR:-/tmp}/koral-compare-XXXXXX")
trap 'rm -rf "$out"' EXIT
for side in before after; do
  eval "b=\$$side"
  BENCH_OUT="$out/$side" BENCH_ENGINE=0 BENCH_TRACE=0 BENCH_CPU= \
    "$here/run_bench.sh" "$b" ${*:-2000 20000} >/dev/null
done
if diff -r "$out/before" "$out/after" >"$out/diff.txt"; then
  echo "compare_outputs: identical ($(find "$out/after" -type f | wc -l) files)"
else
  grep -e '^diff' -e '^Only' "$out/diff.txt" | head -20
  head -40 "$out/diff.txt"
  echo "compare_outputs: OUTPUTS DIFFER" >&2
  exit 1
fi
