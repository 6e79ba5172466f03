#!/usr/bin/env bash
# Kills `post` and `summarise` at random moments, again and again, on a demo folder, and after
# each kill lets the next run (`check`) tidy the folder and look at every table. Counts:
#   torn       a table `check` finds damaged
#   mixed      the month's balance and the year ledger written by different runs
#              (this month's receipts and issues in the balance differ from the ledger's lines)
#   leftovers  temporary files or a journal still there after the next run
# Not part of `make test` (which runs a short kill test of its own).
# Usage: bench/kill-loop.sh [RUNS] [BUILD_DIR]; WORK_DIR=... SCALE=... to choose folder and size.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
runs="${1:-200}"
build="${2:-$here/../build}"
bin="$build/app/tessaline"
[ -x "$bin" ] || { echo "kill-loop: $bin not built" >&2; exit 1; }
work="${WORK_DIR:-${TMPDIR:-/tmp}/tessaline-kill-loop}"
scale="${SCALE:-2}"
app="$work/app"
year=2025
month=3

rm -rf "$work"
mkdir -p "$work"
echo "kill-loop: demo folder at scale $scale in $app" >&2
"$bin" --app-dir "$app" demo --scale "$scale" >/dev/null 2>&1
for m in 1 2 3; do "$bin" --app-dir "$app" post $year $m >/dev/null; done
"$bin" --app-dir "$app" summarise $year 2 >/dev/null
data="$app/data"
# Two versions of the month's slips, so a run's files differ from the run before.
cp "$data/${year}WZ3.dbf" "$work/slips-a.dbf"
cp "$data/${year}WZ4.dbf" "$work/slips-b.dbf"

# Whole-run time of each command, for the spread of the kills.
ms_of() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s%N); echo $(((t1 - t0) / 1000000)); }
post_ms=$(ms_of "$bin" --app-dir "$app" post $year $month)
sum_ms=$(ms_of "$bin" --app-dir "$app" summarise $year $month)
echo "kill-loop: a whole post takes ${post_ms} ms, a summarise ${sum_ms} ms" >&2

# Receipts and issues of the month in cents: "in out" from the balance, and from the ledger.
balance_sums() {
    "$bin" dump "$data/${year}ye${month}.dbf" | awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
        { gsub(/\./, "", $c["BYSRJE"]); gsub(/\./, "", $c["BYCKJE"]); r += $c["BYSRJE"]; s += $c["BYCKJE"] }
        END { printf "%d %d\n", r, s }'
}
ledger_sums() {
    "$bin" dump "$data/${year}MXKU.DBF" | awk -F'\t' -v m=$month 'NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
        $c["月份"] == m { a = $c["金额"]; gsub(/\./, "", a); if ($c["收支"] == "收") r += a; else if ($c["收支"] == "支") s += a }
        END { printf "%d %d\n", r, s }'
}

torn=0 mixed=0 leftovers=0 killed=0 finished=0
for ((i = 1; i <= runs; i++)); do
    if ((RANDOM % 2)); then cp "$work/slips-a.dbf" "$data/${year}WZ3.dbf"; else cp "$work/slips-b.dbf" "$data/${year}WZ3.dbf"; fi
    if ((RANDOM % 3)); then cmd=post; span=$post_ms; else cmd=summarise; span=$sum_ms; fi
    delay_ms=$((RANDOM % (span + 1)))
    "$bin" --app-dir "$app" $cmd $year $month >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    if kill -9 "$pid" 2>/dev/null; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
    wait "$pid" 2>/dev/null || true
    if ! out=$("$bin" --app-dir "$app" check 2>&1); then
        torn=$((torn + 1))
        echo "run $i ($cmd after ${delay_ms} ms): $out" >&2
    fi
    b=$(balance_sums) l=$(ledger_sums)
    if [ "$b" != "$l" ]; then
        mixed=$((mixed + 1))
        echo "run $i ($cmd after ${delay_ms} ms): balance $b, ledger $l" >&2
    fi
    left=$(find "$app" "$data" -maxdepth 1 -type f \( -name '.*' -o -name tessaline.journal \) | wc -l)
    if [ "$left" -ne 0 ]; then
        leftovers=$((leftovers + 1))
        echo "run $i ($cmd after ${delay_ms} ms): $left files left" >&2
    fi
done
echo "kill-loop: $runs runs ($killed killed, $finished finished first): torn $torn, mixed $mixed, leftovers $leftovers"
[ $((torn + mixed + leftovers)) -eq 0 ]
