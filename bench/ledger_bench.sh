#!/bin/sh
# The general ledger journal report against the plain-text accounting tools an accountant
# would pick instead. For each size it generates the same journal lines (40 accounts, 2,000
# clients, amounts with some accrual and reversal amounts) both as the month-end journal
# file PBGLJRLN of a data directory and as a plain-text accounting journal. The lines come
# in invoices of seven lines of one client and job whose last line balances the other six,
# so that each invoice is one balanced transaction of the plain-text journal (its accrual
# and reversal amounts as virtual postings, which need not balance, to ACCOUNT:accrual and
# ACCOUNT:reversal). Then it times on one core MONLEDGR printing its whole report (koral
# run, step 5) against `ledger register -S account`, `ledger balance`, `hledger register`
# and `hledger balance` on the journal, each run BENCH_REPEAT times (default 5), the
# median taken. ratio = the tool's median wall time over MONLEDGR's. Installs Debian's
# ledger and hledger when missing.
# Usage: bench/ledger_bench.sh [BIN_DIR] [LINES...]   (default build/bin 50000 200000)
# Environment: BENCH_CPU (default 0; empty: no taskset), BENCH_REPEAT, BENCH_KEEP=1 keeps
# the work directory.
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
[ $# -gt 0 ] && shift
sizes=${*:-50000 200000}
cpu=${BENCH_CPU-0}
repeat=${BENCH_REPEAT:-5}
missing=
for tool in ledger hledger; do command -v "$tool" >/dev/null || missing="$missing $tool"; done
if [ -n "$missing" ]; then
  echo "ledger_bench: installing$missing" >&2
  SUDO=
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/koral-ledger-XXXXXX")
[ "${BENCH_KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
pin() { if [ -n "$cpu" ] && command -v taskset >/dev/null; then taskset -c "$cpu" "$@"; else "$@"; fi; }

# The chain ends after MONLEDGR: a program directory with the report and a stand-in
# for the close.
mkdir "$work/bin"
ln -s "$bin/koral" "$bin/MONLEDGR" "$work/bin/"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/MONCLOSE"
chmod +x "$work/bin/MONCLOSE"

# generate LINES DIR: DIR/journal.raw (PBGLJRL records), DIR/accounts.raw (GLACCTNN) and
# DIR/journal.ledger, the same lines, from one seeded generator.
generate() {
  awk -v n="$1" -v dir="$2" 'BEGIN {
    seed = 12345
    for (a = 0; a < 40; a++) {
      acct[a] = sprintf("%04d%03d", 1000 + a * 25, 0)
      printf "%-7s%-30s%-1s%-4s%-3s\n", acct[a], "Account " acct[a], " ", "", "" > (dir "/accounts.raw")
    }
    for (i = 0; i < n; i++) {
      if (i % 7 == 0) {  # a new invoice: one client and job, one day
        client = next_() % 2000; job = next_() % 50; day = 1 + next_() % 28
        invoice = 1000 + int(i / 7); sum = 0
        printf "2024/03/%02d Invoice %05d client %04d job %04d\n", day, invoice, client, job \
          > (dir "/journal.ledger")
      }
      a = next_() % 40
      cents = (next_() * 32768 + next_()) % 2000000 - 1000000
      if (i % 7 == 6 || i == n - 1) cents = -sum  # the invoice balances
      sum += cents
      amount = sprintf("%.2f", cents / 100)
      accrual = ""; reversal = ""
      if (next_() % 10 == 0) accrual = sprintf("%.2f", (next_() * 32768 + next_()) % 500000 / 100)
      if (next_() % 20 == 0) reversal = sprintf("%.2f", (next_() * 32768 + next_()) % 500000 / 100)
      printf "%-7s%-2s%-2s%-4s%-4s%-5s%12s%12s%12s\n", acct[a], "24", "03", sprintf("%04d", client), \
        sprintf("%04d", job), sprintf("%05d", invoice), amount, accrual, reversal > (dir "/journal.raw")
      printf "    %s  %s\n", acct[a], amount > (dir "/journal.ledger")
      if (accrual != "") printf "    (%s:accrual)  %s\n", acct[a], accrual > (dir "/journal.ledger")
      if (reversal != "") printf "    (%s:reversal)  -%s\n", acct[a], reversal > (dir "/journal.ledger")
    }
  }
  function next_() { seed = (seed * 1103515245 + 12345) % 2147483648; return int(seed / 65536) }'
}

# seconds COMMAND...: median wall and user+sys of BENCH_REPEAT runs ("WALL CPU"; the CPU
# time of /usr/bin/time counts in hundredths).
seconds() {
  : >"$work/times"
  r=0
  while [ "$r" -lt "$repeat" ]; do
    t0=$(date +%s.%N)
    pin /usr/bin/time -f '%U %S' -o "$work/time1" "$@" >/dev/null 2>&1 </dev/null ||
      { echo "ledger_bench: failed: $*" >&2; exit 1; }
    t1=$(date +%s.%N)
    awk -v w="$(echo "$t1 - $t0" | bc)" '{ printf "%.3f %.2f\n", w, $1 + $2 }' "$work/time1" \
      >>"$work/times"
    r=$((r + 1))
  done
  sort -n "$work/times" | awk '{ w[NR] = $1; c[NR] = $2 } END { m = int((NR + 1) / 2); print w[m], c[m] }'
}

printf '%-7s %-28s %8s %8s %7s\n' lines tool wall_s cpu_s ratio
for n in $sizes; do
  d="$work/data-$n"
  "$bin/koral" init "$d" >/dev/null
  generate "$n" "$work"
  "$bin/koral" load "$d" GLACCTNN --raw --replace "$work/accounts.raw" >/dev/null
  "$bin/koral" load "$d" PBGLJRL --raw "$work/journal.raw" >/dev/null
  # The month-end working copy, as the month-end start makes it (closed files, no writer).
  for ext in DAT IDX; do cp "$d/PBGLJRL.$ext" "$d/PBGLJRLN.$ext"; done
  "$bin/koral" load "$d" PBCONTRL --raw --replace /dev/stdin >/dev/null <<EOF
$(printf '%221s032024' '')
EOF
  base=$(KORAL_BIN="$work/bin" KORAL_PRINTER="$work/print-$n.txt" KORAL_CLOCK="2024-03-29 18:00:00" \
    seconds "$bin/koral" run "$d" MONLEDGR --step 5 --options E --keys 'Y{ENTER}')
  set -- $base
  printf '%-7s %-28s %8s %8s %7s\n' "$n" "MONLEDGR (whole report)" "$1" "$2" 1.0
  mon=$1
  for tool in "ledger register -S account" "ledger balance" "hledger register" "hledger balance"; do
    set -- $tool
    prog=$1
    shift
    t=$(seconds "$prog" -f "$work/journal.ledger" "$@")
    set -- $t
    printf '%-7s %-28s %8s %8s %7.1f\n' "$n" "$tool" "$1" "$2" "$(echo "$1 / $mon" | bc -l)"
  done
  rm -rf "$d"
done
