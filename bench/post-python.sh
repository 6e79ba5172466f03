#!/usr/bin/env bash
# Posting against a plain Python script of the same rule (bench/post-python.py: python3-dbf,
# dicts, decimal.Decimal), interleaved on the same data: December posted for the first time over
# a ledger of eleven months, ours, Python, ours, Python, … each on a fresh copy of the folder
# with its inputs in the page cache. The month balances of both are compared, field by field, so
# the ratio is of equal work; printed per core set: the medians and Python ÷ ours.
#
# Usage: bench/post-python.sh
#   TESSALINE=path  the program measured (default: build/app/tessaline)
#   SCALE=N         demo scale (default 10: about 120,000 ledger lines; Python takes ~20 s)
#   RUNS=N          timed runs of each side per core set (default 3)
#   CORES="all 0,1" the core sets ("all" or a taskset list)
#   WORK_DIR=dir    where the folders are made (default ${TMPDIR:-/tmp}/tessaline-bench-python)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bin="${TESSALINE:-$here/../build/app/tessaline}"
[ -x "$bin" ] || { echo "post-python: $bin not built" >&2; exit 1; }
bin="$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")"
py=/usr/bin/python3
scale="${SCALE:-10}"
runs="${RUNS:-3}"
cores="${CORES:-all 0,1}"
work="${WORK_DIR:-${TMPDIR:-/tmp}/tessaline-bench-python}"
export QT_QPA_PLATFORM=offscreen TESSALINE_HOME=
mkdir -p "$work"
base="$work/base$scale-11"
if [ ! -f "$base/data/2025ye11.dbf" ]; then
    echo "post-python: making the demo folder (scale $scale)" >&2
    rm -rf "$base"
    "$bin" --app-dir "$base" demo --scale "$scale" >/dev/null
    "$bin" --app-dir "$base" post 2025 1 --through 2025 11 >/dev/null
fi
prepare() {
    rm -rf "$work/$1"
    cp -a "$base" "$work/$1"
    rm -f "$work/$1/tessaline.lock"
    cat "$work/$1"/data/* >/dev/null
    sync
}
ours() { $1 "$bin" --app-dir "$work/ours" post 2025 12 >/dev/null; }
python() { $1 "$py" "$here/post-python.py" "$work/python/data" 2025 12; }
timed() { # runner side: prints microseconds
    local t0 t1
    t0=$(date +%s%N)
    "$2" "$1"
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000))
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# The month balances of both, compared row by row: the code, JM and every figure at its field's
# decimals.
same_balances() {
    "$py" - "$work/ours/data" "$work/python/data" <<'PY'
import os, sys
from decimal import Decimal
import dbf
def rows(data):
    name = [f for f in os.listdir(data) if f.lower() == "2025ye12.dbf"][0]
    with dbf.Table(os.path.join(data, name), codepage="cp936") as t:
        out = []
        for r in t:
            if dbf.is_deleted(r):
                continue
            row = []
            for f in t.field_names:
                info = t.field_info(f)
                v = r[f]
                if info.field_type in (dbf.FieldType.NUMERIC, dbf.FieldType.FLOAT):
                    v = Decimal(str(v or 0)).quantize(Decimal(1).scaleb(-info.decimal))
                else:
                    v = v.strip()
                row.append(v)
            out.append(row)
        return out
a, b = rows(sys.argv[1]), rows(sys.argv[2])
if a != b:
    diff = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    print("post-python: the balances differ at row %d (%d rows against %d)" % (diff + 1, len(a), len(b)), file=sys.stderr)
    sys.exit(1)
print("post-python: the same %d month balances" % len(a), file=sys.stderr)
PY
}

printf '%-9s %12s %12s %10s\n' cores "ours ms" "python ms" ratio
for c in $cores; do
    runner=""
    [ "$c" = all ] || runner="taskset -c $c"
    : >"$work/ours.t"; : >"$work/python.t"
    prepare ours; ours "$runner" # untimed: the program loaded, the inputs cached
    for ((r = 0; r < runs; r++)); do
        prepare ours; timed "$runner" ours >>"$work/ours.t"
        prepare python; timed "$runner" python >>"$work/python.t"
        same_balances
    done
    o=$(median <"$work/ours.t"); p=$(median <"$work/python.t")
    awk -v c="$c" -v o="$o" -v p="$p" 'BEGIN { printf "%-9s %12.1f %12.1f %10.0f\n", c, o/1000, p/1000, p/o }'
done
