#!/bin/sh
# Times one billing build (INVBUILD) over generated data: JOBS jobs of one client each
# with ENTRIES time entries in two categories, all billable, with tax. The data are made
# with `koral load`; the run is a headless `koral run` whose next program is a stub.
# Usage: bench/invbuild_bench.sh [BIN_DIR] [TOTAL_ENTRIES...]   (default build/bin 100000)
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
[ $# -gt 0 ] && shift
sizes=${*:-100000}
work=$(mktemp -d /tmp/invbuild-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$bin/INVBUILD" "$work/bin/INVBUILD"
for stub in INVCLOS KORMENU; do
  printf '#!/bin/sh\n[ -n "$KORAL_CHAIN_LOG" ] && echo %s >>"$KORAL_CHAIN_LOG"\nexit 0\n' \
    "$stub" >"$work/bin/$stub"
  chmod 755 "$work/bin/$stub"
done

for total in $sizes; do
  per=100
  jobs=$((total / per))
  data="$work/data-$total"
  "$bin/koral" init "$data" >/dev/null
  "$bin/koral" load "$data" PBCONTRL --replace >/dev/null <<CSV
periodMonth,periodYear,receivableAccount,timeCategoryLow,timeCategoryHigh,entryCounter
01,2025,1200000,100,199,00000
CSV
  "$bin/koral" load "$data" BILLCAT --replace >/dev/null <<CSV
categoryCode,categoryName,defaultPostingCode,categoryIncomeAccount,categoryTaxFlags
100,Design,101,4000000,Y
110,Copy,111,4100000,Y
CSV
  "$bin/koral" load "$data" PBTAX --replace >/dev/null <<CSV
taxLetter,taxName,taxIncomeAccount,taxRate
A,State tax,2300000,5.00
CSV
  awk -v jobs="$jobs" 'BEGIN {
    print "clientNo,noChargeFlag,combinedInvoiceFlag,clientTaxFlags"
    for (j = 1; j <= jobs; j++) printf "%04d,Y,N,Y\n", j }' >"$work/client.csv"
  awk -v jobs="$jobs" 'BEGIN {
    print "jobClientNo,jobNo,jobDescription,jobBillingState,timeDetailCode,jobTaxFlags"
    for (j = 1; j <= jobs; j++) printf "%04d,0010,Job %d,B,H,Y\n", j, j }' >"$work/job.csv"
  # Time entries: client, job, category, type 1, entry number, status B, date, description,
  # hours, posting code, cost, amount at their offsets in a 185-byte record.
  awk -v jobs="$jobs" -v per="$per" 'BEGIN {
    n = 0
    for (j = 1; j <= jobs; j++)
      for (e = 1; e <= per; e++) {
        n++
        cat = e <= per / 2 ? "100" : "110"
        line = sprintf("%04d0010%s1%05d           B 2501%02d   %-50s%6s101 %9s%8s",
                       j, cat, n % 100000, (e % 28) + 1, "Work " n, "1.50", "30.00", "75.25")
        printf "%-185s\n", line
      } }' >"$work/master.txt"
  "$bin/koral" load "$data" CLIENT --replace "$work/client.csv" >/dev/null
  "$bin/koral" load "$data" JOB --replace "$work/job.csv" >/dev/null
  t0=$(date +%s.%N)
  "$bin/koral" load "$data" PBMASTER --raw "$work/master.txt" >/dev/null
  t1=$(date +%s.%N)
  for pair in PBMASTER:PBMASTN ARCHARG:ARCHNEW PB2GL:PB2GLNEW PBGLJRL:PBGLJRLN; do
    live=${pair%%:*} working=${pair##*:}
    cp "$data/$live.DAT" "$data/$working.DAT"
    cp "$data/$live.IDX" "$data/$working.IDX"
  done
  cp "$data/PRPOST.DAT" "$data/PRPOSTN.DAT"
  t2=$(date +%s.%N)
  KORAL_BIN="$work/bin" KORAL_CLOCK="2025-02-03 10:11:12" \
    "$bin/koral" run "$data" INVBUILD --options 1011525013125 --keys '{ENTER}' \
    >"$work/run.out" 2>&1 || { cat "$work/run.out"; exit 1; }
  t3=$(date +%s.%N)
  grep -q 'chain: INVBUILD INVCLOS' "$work/run.out" || { cat "$work/run.out"; exit 1; }
  lines=$("$bin/koral" dump "$data" PBINVDET --raw | wc -l)
  billed=$("$bin/koral" dump "$data" PBMASTN --raw | awk 'substr($0, 29, 1) == "D"' | wc -l)
  awk -v total="$total" -v jobs="$jobs" -v load="$(echo "$t1 - $t0" | bc)" \
    -v build="$(echo "$t3 - $t2" | bc)" -v lines="$lines" -v billed="$billed" 'BEGIN {
      printf "%d entries, %d jobs: load %.2f s, INVBUILD %.2f s (%.0f entries/s), " \
             "%d entries billed, %d invoice lines\n", total, jobs, load, build,
             total / build, billed, lines }'
done
