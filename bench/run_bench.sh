#!/bin/sh
# Times the real programs, headless, on generated agencies: a print preview, the billing
# run (INVSETUP to INVCLOS; FORMPR is a stub) and the month-end (the six reports and the
# close), one step at a time through bench/step_timer, on one core. For each step: wall
# and user seconds, peak resident set, and the ratio of its wall time to a plain cp of the
# files it opens (the floor; the files each step opens come from an strace pass at a small
# size). Prints one table over every size, ending with engine_bench's ratios (rows
# "sqlite": the engine's operations per second over the better SQLite set-up's; rows
# "lmdb": over LMDB alone's), then its own output.
# Usage: bench/run_bench.sh [BIN_DIR] [ENTRIES...]   (default build/bin 10000 100000 1000000)
# Environment: BENCH_CPU (default 0; empty: no taskset), BENCH_KEEP=1 keeps the work
# directory, BENCH_ENGINE=0 skips engine_bench, BENCH_TRACE=0 skips the floors, BENCH_OUT=DIR
# keeps every output (dumps of the data files, printed reports) for bench/compare_outputs.sh.
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
[ $# -gt 0 ] && shift
sizes=${*:-10000 100000 1000000}
cpu=${BENCH_CPU-0}
work=$(mktemp -d "${TMPDIR:-/tmp}/koral-bench-XXXXXX")
[ "${BENCH_KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
pin() { if [ -n "$cpu" ] && command -v taskset >/dev/null; then taskset -c "$cpu" "$@"; else "$@"; fi; }

# Program directories: t = timers under every name, s = stoppers, r = the real programs
# without FORMPR and KORMENU (the chain stops there).
mkdir "$work/t" "$work/s" "$work/r"
for p in "$bin"/[A-Z]*; do
  name=${p##*/}
  ln -s "$bin/step_timer" "$work/t/$name"
  ln -s "$bin/step_timer" "$work/s/$name"
  case $name in FORMPR | KORMENU) ;; *) ln -s "$p" "$work/r/$name" ;; esac
done

# run DATA LOG LABEL CLOCK TITLE PROGRAM STATUS OPTION KEYS LAST: one menu option, step
# by step; the chain must reach the program LAST.
run() {
  data=$1 log=$2 label=$3
  : >"$log"
  KORAL_BIN="$work/t" STEP_REAL_BIN="$work/r" STEP_STOP_BIN="$work/s" STEP_LOG="$log" \
    KORAL_PRINTER="$data/PRINT-$label.TXT" KORAL_CLOCK="$4" \
    pin "$bin/koral" run "$data" VORROPTS --set "runTitle=$5" --set "runProgram=$6" \
    --set "nextProgram=$6" --set "runStatus=$7" --env 160=0 --env 300=1 --env "301=$8" \
    --keys "$9" --screen "$data/SCREEN-$label.TXT" >"$data/RUN-$label.TXT" 2>&1 || {
    echo "run_bench: $label failed:" >&2
    cat "$data/RUN-$label.TXT" >&2
    exit 1
  }
  grep -q "^chain: .*${10}" "$data/RUN-$label.TXT" || {
    echo "run_bench: $label did not reach ${10}:" >&2
    cat "$data/RUN-$label.TXT" >&2
    exit 1
  }
}

# all_runs DATA LOGPREFIX: the preview, the billing run and the month-end.
all_runs() {
  run "$1" "$2.preview" preview "2024-03-29 17:00:00" "Print Preview Invoices" INVSETUP 5 2 \
    '{ENTER}{ENTER}{ENTER}' INVBUILD
  run "$1" "$2.billing" billing "2024-03-29 17:00:00" "Bill Clients and Print Invoices" \
    INVSETUP "" 1 '{ENTER}{ENTER}{ENTER}Y{ENTER}' INVCLOS
  run "$1" "$2.monthend" monthend "2024-03-29 18:00:00" "Production Billing End of Month" \
    MONCLOSE "" 3 'Y{ENTER}{ENTER}Y{ENTER}Y{ENTER}{ENTER}' 'MONLEDGR MONCLOSE VORREIDX MONCLOSE'
}

make_data() {
  rm -rf "$1"
  "$bin/koral" init "$1" >/dev/null
  "$bin/gen_agency" "$1" "$2" "${BENCH_SEED:-1}" >/dev/null
}

# The files each step opens in the data directory, from one traced pass: lines
# "RUN STEPINDEX STEP FILE...".
trace_files() {
  data="$work/trace-data"
  make_data "$data" 2000
  mkdir "$work/trace"
  STEP_TRACE="$work/trace" all_runs "$data" "$work/trace-log"
  for r in preview billing monthend; do
    i=0
    awk '{print $1}' "$work/trace-log.$r" | while read -r step; do
      i=$((i + 1))
      t=$(ls -tr "$work/trace"/"$step".* | head -1)
      files=$(grep -o "\"$data/[^\"]*\"" "$t" | tr -d '"' | sed "s|^$data/||" |
        grep -v -e '-lock$' -e '^PRINT-' -e '^SCREEN-' -e '^RUN-' | sed 's/\.tmp$//' |
        sort -u | tr '\n' ' ')
      mv "$t" "$work/trace/done.$r.$i"
      echo "$r $i $step $files"
    done
  done >"$work/files"
}

# floor DATA RUN INDEX: seconds to cp the files the step opens, as they are in DATA now.
floor() {
  list=$(awk -v r="$2" -v i="$3" '$1 == r && $2 == i { for (k = 4; k <= NF; k++) print $k }' \
    "$work/files")
  rm -rf "$work/cp" && mkdir "$work/cp"
  t0=$(date +%s.%N)
  for f in $list; do [ -f "$1/$f" ] && pin cp "$1/$f" "$work/cp/" 2>/dev/null || true; done
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc
}

if [ "${BENCH_TRACE:-1}" = 1 ]; then trace_files; else : >"$work/files"; fi
printf '%-9s %-9s %-9s %8s %8s %9s %8s %7s\n' entries run step wall_s user_s peak_MiB floor_s ratio
for n in $sizes; do
  data="$work/data-$n"
  t0=$(date +%s.%N)
  make_data "$data" "$n"
  t1=$(date +%s.%N)
  printf '%-9s %-9s %-9s %8.2f %8s %9s %8s %7s\n' "$n" generate gen_agency \
    "$(echo "$t1 - $t0" | bc)" - - - -
  all_runs "$data" "$work/log-$n"
  for r in preview billing monthend; do
    i=0
    total=0
    while read -r step wall user sys rss code; do
      i=$((i + 1))
      total=$(echo "$total + $wall" | bc)
      f=$(floor "$data" "$r" "$i")
      printf '%-9s %-9s %-9s %8.2f %8.2f %9.1f %8.3f %7.1f\n' "$n" "$r" "$step" "$wall" "$user" \
        "$(echo "$rss / 1024" | bc -l)" "$f" "$(echo "$wall / ($f + 0.001)" | bc -l)"
    done <"$work/log-$n.$r"
    printf '%-9s %-9s %-9s %8.2f\n' "$n" "$r" total "$total"
  done
  if [ -n "${BENCH_OUT:-}" ]; then  # every output, for bench/compare_outputs.sh
    mkdir -p "$BENCH_OUT/$n"
    cp "$data"/PRINT-*.TXT "$data"/RUN-*.TXT "$BENCH_OUT/$n/"
    for f in "$data"/*.DAT; do
      name=${f##*/}
      name=${name%.DAT}
      "$bin/koral" dump "$data" "$name" --raw >"$BENCH_OUT/$n/$name.dump" 2>/dev/null ||
        cp "$f" "$BENCH_OUT/$n/$name.DAT"
    done
  fi
  [ "${BENCH_KEEP:-0}" = 1 ] || rm -rf "$data"
done
if [ "${BENCH_ENGINE:-1}" != 0 ]; then  # ops/s of the engine over SQLite's and LMDB's
  mkdir "$work/engine"
  records=${BENCH_ENGINE_RECORDS:-1000000}
  pin "$bin/engine_bench" --records "$records" --dir "$work/engine" >"$work/engine.txt"
  awk -v n="$records" '$NF ~ /^[0-9.]+$/ && NF == 7 && $1 != "records" {
    printf "%-9s %-9s %-9s %8s %8s %9s %8s %7.2f\n", n, "sqlite", $1, "-", "-", "-", "-", $(NF - 1)
    printf "%-9s %-9s %-9s %8s %8s %9s %8s %7.2f\n", n, "lmdb", $1, "-", "-", "-", "-", $NF }' \
    "$work/engine.txt"
  echo
  cat "$work/engine.txt"
fi
