#!/usr/bin/env bash
# `tessaline audit 2025` over a 1,000,000-line year (demo --scale 100, twelve months posted and
# summarised) against reading the same files (`cat data/2025*.dbf`), output to /dev/null, in one
# run: the two alternate, so both see the same machine; medians, their ratio and the audit's
# peak memory, on every core and on two (taskset -c 0,1).
# Usage: bench/audit.sh [BUILD_DIR]   REPS=... for the number of runs (default 5); the folder is
# made once in ${TMPDIR:-/tmp}/tessaline-bench-audit.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
bin="$build/app/tessaline"
app="${TMPDIR:-/tmp}/tessaline-bench-audit"
reps="${REPS:-5}"
[ -x "$bin" ] || { echo "audit: $bin not built" >&2; exit 1; }

if [ ! -f "$app/data/2025hz12.dbf" ]; then
    rm -rf "$app"
    "$bin" --app-dir "$app" demo --scale 100 >/dev/null
    "$bin" --app-dir "$app" post 2025 1 --through 2025 12 >/dev/null
    for m in $(seq 12); do "$bin" --app-dir "$app" summarise 2025 "$m" >/dev/null; done
fi
lines=$("$bin" dump "$app/data/2025MXKU.DBF" | tail -n +2 | wc -l)

median_ms() { sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]/1000}'; }

run_set() {  # LABEL [taskset prefix…]
    local label="$1"
    shift
    local cats=() audits=() t0 t1 t2
    "$@" "$bin" --app-dir "$app" audit 2025 >/dev/null
    for _ in $(seq "$reps"); do
        t0=$(date +%s%N)
        "$@" cat "$app"/data/2025*.dbf "$app"/data/2024*.dbf >/dev/null
        t1=$(date +%s%N)
        "$@" "$bin" --app-dir "$app" audit 2025 >/dev/null
        t2=$(date +%s%N)
        cats+=("$(( (t1 - t0) / 1000 ))")
        audits+=("$(( (t2 - t1) / 1000 ))")
    done
    local c a m
    c=$(printf '%s\n' "${cats[@]}" | median_ms)
    a=$(printf '%s\n' "${audits[@]}" | median_ms)
    m=$(/usr/bin/time -f '%M' "$@" "$bin" --app-dir "$app" audit 2025 2>&1 >/dev/null | tail -1)
    awk -v l="$label" -v c="$c" -v a="$a" -v m="$m" \
        'BEGIN {printf "%-14s cat %6.3f s   audit %6.3f s   %5.1fx cat   audit peak RSS %6.1f MiB\n", l, c/1000, a/1000, a/c, m/1024}'
}

echo "audit 2025, $lines ledger lines: $reps runs each, medians" >&2
run_set "all $(nproc) cores"
run_set "2 cores" taskset -c 0,1
