#!/usr/bin/env bash
# `tessaline import-slips` of a 1,000,000-line workbook (.csv and .xlsx, bench/slip-workbook.py)
# into a new month of a demo folder: the preview (--dry-run) and the import itself, each timed
# with its peak memory, on every core and on two (taskset -c 0,1). The month is removed again
# between runs (a fresh copy of the folder), so every import writes the same month.
# Usage: bench/import-slips.sh [BUILD_DIR] [LINES]   (defaults: build, 1000000)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
lines="${2:-1000000}"
bin="$build/app/tessaline"
work="${TMPDIR:-/tmp}/tessaline-bench-import"
[ -x "$bin" ] || { echo "import-slips: $bin not built" >&2; exit 1; }

mkdir -p "$work"
if [ ! -f "$work/base/zcb.dbf" ]; then
    "$bin" --app-dir "$work/base" demo >/dev/null 2>&1
fi
for ext in csv xlsx; do
    [ -f "$work/slips-$lines.$ext" ] ||
        python3 "$here/slip-workbook.py" --tessaline "$bin" "$work/base" "$lines" "$work/slips-$lines.$ext"
done

run() {  # LABEL FILE [taskset prefix…]
    local label="$1" file="$2"
    shift 2
    rm -rf "$work/app" && cp -a "$work/base" "$work/app"
    local t0 t1 t2 m1 m2
    t0=$(date +%s%N)
    m1=$(/usr/bin/time -f '%M' "$@" "$bin" --app-dir "$work/app" import-slips "$file" 2026 1 --dry-run 2>&1 >/dev/null | tail -1)
    t1=$(date +%s%N)
    m2=$(/usr/bin/time -f '%M' "$@" "$bin" --app-dir "$work/app" import-slips "$file" 2026 1 2>&1 >/dev/null | tail -1)
    t2=$(date +%s%N)
    awk -v l="$label" -v a="$(( (t1 - t0) / 1000000 ))" -v b="$(( (t2 - t1) / 1000000 ))" -v m1="$m1" -v m2="$m2" \
        'BEGIN {printf "%-22s preview %6.2f s (%6.1f MiB)   import %6.2f s (%6.1f MiB)\n", l, a/1000, m1/1024, b/1000, m2/1024}'
}

for ext in csv xlsx; do
    run "$ext all cores" "$work/slips-$lines.$ext"
    run "$ext taskset -c 0,1" "$work/slips-$lines.$ext" taskset -c 0,1
done
