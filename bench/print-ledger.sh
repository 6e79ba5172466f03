#!/usr/bin/env bash
# Whole-command timing and peak memory of `tessaline print ledger` (every material, December):
# a small and a large demo folder in one run, so the figures compare as ratios on a noisy machine.
#   pages/s of each, and peak RSS of the large against the small (bounded memory: it should stay
#   near 1 while the pages grow many times).
# Usage: bench/print-ledger.sh [BUILD_DIR]   (default: build); WORK_DIR=... to choose the folder;
# TASKSET="taskset -c 0,1" to run on two cores; SMALL=1 and SCALE=3 the demo scales (20 gives the
# 15,056-page ledger); RUNS=1 runs of each; OLD_BIN=... another build's binary, run interleaved
# with ours on the same folders (before and after).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
bin="$build/app/tessaline"
[ -x "$bin" ] || { echo "print-ledger: $bin not built" >&2; exit 1; }
work="${WORK_DIR:-${TMPDIR:-/tmp}/tessaline-bench-print}"
runner="${TASKSET:-}"
old="${OLD_BIN:-}"
export QT_QPA_PLATFORM=offscreen

prepare() {  # scale folder
    local dir="$work/scale$1"
    if [ ! -f "$dir/data/2025ye12.dbf" ]; then
        rm -rf "$dir"
        "$bin" --app-dir "$dir" demo --scale "$1" >/dev/null
        "$bin" --app-dir "$dir" post 2025 1 --through 2025 12 >/dev/null
    fi
    echo "$dir"
}

# Prints "<pages> <seconds> <max RSS KB>" for one run of binary $1 on folder $2.
measure() {
    local exe="$1" dir="$2" log="$work/time.log"
    $runner /usr/bin/time -v "$exe" --app-dir "$dir" print ledger 2025 12 --pdf "$work/ledger.pdf" >"$work/out.txt" 2>"$log"
    local pages secs rss
    pages=$(grep -o '^[0-9]* 页' "$work/out.txt" | grep -o '[0-9]*')
    secs=$(grep 'Elapsed (wall clock)' "$log" | awk '{print $NF}' | awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
    rss=$(grep 'Maximum resident set size' "$log" | awk '{print $NF}')
    echo "$pages $secs $rss"
}

report() {  # label pages secs rss
    awk -v l="$1" -v p="$2" -v s="$3" -v r="$4" 'BEGIN { printf "  %-10s %6d pages in %6.2f s (%6.0f pages/s), max RSS %6.1f MiB\n", l, p, s, p/s, r/1024 }'
}

mkdir -p "$work"
small=$(prepare "${SMALL:-1}")
large=$(prepare "${SCALE:-3}")
echo "print-ledger ${runner:-all cores} (scales ${SMALL:-1} and ${SCALE:-3}):"
for run in $(seq "${RUNS:-1}"); do
    for exe in ${old:+"$old"} "$bin"; do
        name=ours
        [ "$exe" = "$bin" ] || name=old
        read -r sp ss sr < <(measure "$exe" "$small")
        read -r lp ls lr < <(measure "$exe" "$large")
        report "$name small" "$sp" "$ss" "$sr"
        report "$name large" "$lp" "$ls" "$lr"
        awk -v sp="$sp" -v ss="$ss" -v sr="$sr" -v lp="$lp" -v ls="$ls" -v lr="$lr" -v n="$name" 'BEGIN {
            printf "  %-10s pages x%.1f, time x%.2f, memory x%.2f\n", n, lp/sp, ls/ss, lr/sr }'
    done
done
echo "  PDF: $(du -h "$work/ledger.pdf" | cut -f1)"
