#!/usr/bin/env bash
# Table I/O against the file system's own speed, in one run:
#   load of a 1,000,000-line month slip file against `cat FILE > /dev/null`,
#   save (atomic: write beside, fdatasync, rename) against `cp FILE X` and `cp` + fsync,
#   peak memory of one load against the file size, and how much of it is the program's own.
# Usage: bench/table-io.sh [BUILD_DIR]   (default: build); WORK_DIR=... to choose the folder.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
bin="$build/bench/bench_table_io"
[ -x "$bin" ] || { echo "table-io: $bin not built (cmake --build $build --target bench_table_io)" >&2; exit 1; }
py=/usr/bin/python3
reps="${REPS:-7}"

work="${WORK_DIR:-${TMPDIR:-/tmp}/tessaline-bench}"
mkdir -p "$work"
file="$work/2025WZ3.dbf"
copy="$work/copy.dbf"
export TESS_BENCH_FILE="$file"

echo "table-io: generating $file (once)" >&2
"$bin" --generate "$file" >/dev/null

# Median wall time in milliseconds of a command run $reps times (after one warm-up run).
median_ms() {
    local times=() t0 t1
    "$@"
    for _ in $(seq "$reps"); do
        t0=$(date +%s%N)
        "$@"
        t1=$(date +%s%N)
        times+=("$(( (t1 - t0) / 1000 ))")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f\n", m/1000}'
}

do_cat() { cat "$file" > /dev/null; }
do_cp() { cp "$file" "$copy"; }
do_cp_sync() { cp "$file" "$copy" && sync "$copy"; }

echo "table-io: timing cat, cp, cp + fsync ($reps runs each)" >&2
cat_ms=$(median_ms do_cat)
cp_ms=$(median_ms do_cp)
cps_ms=$(median_ms do_cp_sync)
rm -f "$copy"

echo "table-io: running bench_table_io" >&2
json="$work/table_io.json"
"$bin" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
       --benchmark_out="$json" --benchmark_out_format=json >&2

mem="$("$bin" --peak-memory "$file")"

"$py" - "$json" "$cat_ms" "$cp_ms" "$cps_ms" <<EOF
import json, sys
data = json.load(open(sys.argv[1]))
cat_ms, cp_ms, cps_ms = map(float, sys.argv[2:5])
med = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") == "median":
        med[b["run_name"].replace("/real_time", "")] = b["real_time"]  # milliseconds (the unit the benchmark sets)
mem = dict(line.split() for line in """$mem""".strip().splitlines())
peak, size, rows = int(mem["peak_rss_delta_bytes"]), int(mem["file_bytes"]), int(mem["rows"])
load, copied, save = med["BM_Load/0"], med["BM_Load/1"], med["BM_Save"]
anon = int(mem["anon_delta_bytes"])
MB = 1024 * 1024
rows_out = [
    ("file", f"{size / MB:.1f} MiB, {rows} rows", ""),
    ("load", f"{load:.1f} ms", ""),
    ("cat FILE > /dev/null", f"{cat_ms:.1f} ms", ""),
    ("load / cat", f"{load / cat_ms:.2f}x", "<= 3x " + ("met" if load <= 3 * cat_ms else "MISSED")),
    ("load copied into memory", f"{copied:.1f} ms", f"in place / copied {load / copied:.2f}x"),
    ("save (with fdatasync)", f"{save:.1f} ms", ""),
    ("cp FILE X", f"{cp_ms:.1f} ms", ""),
    ("cp FILE X + fsync", f"{cps_ms:.1f} ms", ""),
    ("save / cp", f"{save / cp_ms:.2f}x", "<= 3x " + ("met" if save <= 3 * cp_ms else "MISSED")),
    ("save / (cp + fsync)", f"{save / cps_ms:.2f}x", "like for like"),
    ("peak memory of a load", f"{peak / MB:.1f} MiB", ""),
    ("memory / file size", f"{peak / size:.2f}x", "< 2x " + ("met" if peak < 2 * size else "MISSED")),
    ("of it the program's own (RssAnon)", f"{anon / MB:.1f} MiB", "the rest is file pages, shared with the page cache"),
]
w0 = max(len(r[0]) for r in rows_out)
w1 = max(len(r[1]) for r in rows_out)
print(f"{'figure'.ljust(w0)}  {'value'.ljust(w1)}  goal")
for a, b, c in rows_out:
    print(f"{a.ljust(w0)}  {b.ljust(w1)}  {c}")
EOF
