#!/usr/bin/env bash
# `tessaline dump FILE` against `cat FILE`, output to /dev/null, in one run: the two alternate,
# so both see the same machine; medians, their ratio and dump's peak memory, on every core and
# on two (taskset -c 0,1).
# Usage: bench/dump.sh [BUILD_DIR] [FILE]   (defaults: build, the 1,000,000-line year ledger that
# bench/export.sh makes); REPS=... for the number of runs (default 11).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
bin="$build/app/tessaline"
file="${2:-${TMPDIR:-/tmp}/tessaline-bench-export/big/data/2025MXKU.DBF}"
reps="${REPS:-11}"
[ -x "$bin" ] || { echo "dump: $bin not built" >&2; exit 1; }
[ -f "$file" ] || { echo "dump: $file missing (bench/export.sh makes it)" >&2; exit 1; }

median_ms() { sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]/1000}'; }

run_set() {  # LABEL [taskset prefix…]
    local label="$1"
    shift
    local cats=() dumps=() t0 t1 t2
    "$@" "$bin" dump "$file" >/dev/null
    for _ in $(seq "$reps"); do
        t0=$(date +%s%N)
        "$@" cat "$file" >/dev/null
        t1=$(date +%s%N)
        "$@" "$bin" dump "$file" >/dev/null
        t2=$(date +%s%N)
        cats+=("$(( (t1 - t0) / 1000 ))")
        dumps+=("$(( (t2 - t1) / 1000 ))")
    done
    local c d m
    c=$(printf '%s\n' "${cats[@]}" | median_ms)
    d=$(printf '%s\n' "${dumps[@]}" | median_ms)
    m=$(/usr/bin/time -f '%M' "$@" "$bin" dump "$file" 2>&1 >/dev/null | tail -1)
    awk -v l="$label" -v c="$c" -v d="$d" -v m="$m" \
        'BEGIN {printf "%-14s cat %6.3f s   dump %6.3f s   %5.1fx cat   dump peak RSS %6.1f MiB\n", l, c/1000, d/1000, d/c, m/1024}'
}

echo "dump $(basename "$file"): $reps runs each, medians" >&2
run_set "all $(nproc) cores"
run_set "2 cores" taskset -c 0,1
