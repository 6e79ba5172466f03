#!/usr/bin/env bash
# The spreadsheet export against LibreOffice converting the same dBase file, in one run:
#   `tessaline export ledger 2025` (the 200,000-line year ledger) against
#   `soffice --headless --convert-to xlsx 2025MXKU.DBF`, and
#   `tessaline export balance 2025 12` against the conversion of 2025ye12.dbf,
# on all cores and again on two (taskset -c 0,1), with the peak memory (max RSS) of each
# export; and `tessaline dump` of a 1,000,000-line ledger against `cat` of the same file.
#
# Usage: bench/export.sh [BUILD_DIR]   (default: build)
#   WORK_DIR=...  where the data sets are made once (default: $TMPDIR/tessaline-bench-export)
#   REPS=N        runs of each of our commands (median; default 5); LO_REPS=N for LibreOffice (1)
# LibreOffice is only the yardstick: install it by hand (libreoffice-calc and
# libreoffice-base-drivers for the dBase import); without it the peer's figures are skipped.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
bin="$build/app/tessaline"
[ -x "$bin" ] || { echo "export: $bin not built" >&2; exit 1; }
reps="${REPS:-5}"
lo_reps="${LO_REPS:-1}"
work="${WORK_DIR:-${TMPDIR:-/tmp}/tessaline-bench-export}"
year="$work/year"      # demo at scale 20: about 200,000 slip lines in the year, posted
big="$work/big"        # demo at scale 100: a ledger of about 1,000,000 lines
mkdir -p "$work"

make_data() {
    local dir="$1" scale="$2"
    [ -f "$dir/ready" ] && return
    echo "export: making the data set in $dir (once)" >&2
    rm -rf "$dir"
    "$bin" --app-dir "$dir" demo --scale "$scale" >/dev/null
    "$bin" --app-dir "$dir" post 2025 1 --through 2025 12 >/dev/null
    touch "$dir/ready"
}
make_data "$year" 20
make_data "$big" 100
ledger="$year/data/2025MXKU.DBF"
balance="$year/data/2025ye12.dbf"
bigledger="$big/data/2025MXKU.DBF"

# Median wall time in seconds of a command run $2 times (after one warm-up run).
median_s() {
    local n="$1"
    shift
    local times=() t0 t1
    "$@" >/dev/null 2>&1
    for _ in $(seq "$n"); do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        times+=("$(( (t1 - t0) / 1000 ))")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f\n", m/1e6}'
}
# Peak resident memory in MiB of one run.
rss_mib() {
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1 | awk '{printf "%.1f\n", $1/1024}'
}

out="$work/out"
mkdir -p "$out"
profile="file://$work/lo-profile"
soffice_bin="$(command -v soffice || true)"
report() {  # LABEL PEER OURS RSS
    if [ -n "$2" ]; then
        awk -v l="$1" -v p="$2" -v o="$3" -v m="$4" 'BEGIN {printf "%-28s LibreOffice %7.2f s   ours %6.3f s   %6.1fx   max RSS %6.1f MiB\n", l, p, o, p/o, m}'
    else
        awk -v l="$1" -v o="$3" -v m="$4" 'BEGIN {printf "%-28s ours %6.3f s   max RSS %6.1f MiB (no LibreOffice)\n", l, o, m}'
    fi
}

run_set() {  # LABEL [taskset prefix…]
    local label="$1"
    shift
    local pre=("$@")
    local lo=("$soffice_bin" -env:UserInstallation="$profile" --headless --convert-to xlsx --outdir "$out")
    local exl=("$bin" --app-dir "$year" export ledger 2025 "$out/ledger.xlsx")
    local exb=("$bin" --app-dir "$year" export balance 2025 12 "$out/balance.xlsx")
    local lo_l="" lo_b=""
    if [ -n "$soffice_bin" ]; then
        lo_l=$(median_s "$lo_reps" "${pre[@]}" "${lo[@]}" "$ledger")
        lo_b=$(median_s "$lo_reps" "${pre[@]}" "${lo[@]}" "$balance")
    fi
    local o_l o_b m_l m_b rows
    o_l=$(median_s "$reps" "${pre[@]}" "${exl[@]}")
    o_b=$(median_s "$reps" "${pre[@]}" "${exb[@]}")
    m_l=$(rss_mib "${pre[@]}" "${exl[@]}")
    m_b=$(rss_mib "${pre[@]}" "${exb[@]}")
    rows=$("${exl[@]}" | head -1 | cut -d' ' -f1)
    report "ledger ($rows lines, $label)" "$lo_l" "$o_l" "$m_l"
    report "balance ($label)" "$lo_b" "$o_b" "$m_b"
    local c d
    c=$(median_s "$reps" "${pre[@]}" cat "$bigledger")
    d=$(median_s "$reps" "${pre[@]}" "$bin" dump "$bigledger")
    awk -v l="dump, 1M-line ledger ($label)" -v c="$c" -v d="$d" 'BEGIN {printf "%-28s cat %6.3f s   dump %6.3f s   %6.1fx cat\n", l, c, d, d/c}'
}

echo "export: timing ($reps runs of ours, $lo_reps of LibreOffice, medians)" >&2
run_set "all $(nproc) cores"
run_set "2 cores" taskset -c 0,1
