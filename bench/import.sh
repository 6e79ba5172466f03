#!/usr/bin/env bash
# Importing a worksheet against the floor of reading the file, as a clerk's busy PC runs it.
# The sheets are what the export writes (export-codes of a code table of ROWS rows, inline
# strings) and the same rows with every text in the shared strings, as spreadsheet programs save.
#   ours   tessaline import-codes --clear SHEET into a fresh folder
#   floor  unzip -p SHEET of the sheet's XML and its shared strings > /dev/null
# Interleaved (ours, floor, ours, …) with the file in the page cache: 2-way alone, 3-way with a
# memory-hungry peer before each run (it fills and frees a few GiB, so the run gets fresh pages
# from the kernel); on all cores and under `taskset -c 0,1`. Printed: median ours ÷ median
# floor in each condition, and our peak resident size (/usr/bin/time -v).
#
# Usage: bench/import.sh
#   TESSALINE=path  the program measured (default: build/app/tessaline)
#   ROWS="N …"      rows of the sheets (default: 1000000)
#   KINDS="export shared"  which sheets (default: both)
#   RUNS=N          timed runs of each side per condition (default 5)
#   HUNGRY_GIB=N    what the peer fills (default 4)
#   CORES="all 0,1" the core sets
#   WORK_DIR=dir    where the files are made (default ${TMPDIR:-/tmp}/tessaline-bench-import)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bin="${TESSALINE:-$here/../build/app/tessaline}"
[ -x "$bin" ] || { echo "import: $bin not built" >&2; exit 1; }
bin="$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")"
rowsList="${ROWS:-1000000}"
kinds="${KINDS:-export shared}"
runs="${RUNS:-5}"
hungry="${HUNGRY_GIB:-4}"
cores="${CORES:-all 0,1}"
work="${WORK_DIR:-${TMPDIR:-/tmp}/tessaline-bench-import}"
export QT_QPA_PLATFORM=offscreen TESSALINE_HOME=
mkdir -p "$work"
app="$work/app"

# A code table of n rows (codes 1000000…, names and units cycling), as a dBase file.
make_table() { # n path
    /usr/bin/python3 - "$1" "$2" <<'PY'
import struct, sys, datetime
n, out = int(sys.argv[1]), sys.argv[2]
fields = [("材料编号", 7), ("材料名称", 72), ("规格", 40), ("单位", 10), ("JM", 10)]
rl = 1 + sum(w for _, w in fields)
hl = 32 + 32 * len(fields) + 1
d = datetime.date.today()
h = bytearray(32)
h[0] = 3; h[1:4] = bytes([d.year - 1900, d.month, d.day])
h[4:8] = struct.pack('<I', n); h[8:10] = struct.pack('<H', hl); h[10:12] = struct.pack('<H', rl); h[29] = 0x7A
for name, w in fields:
    f = bytearray(32); b = name.encode('gbk'); f[:len(b)] = b; f[11] = ord('C'); f[16] = w & 0xFF; f[17] = w >> 8
    h += f
h += b'\r'
names = [("圆钢", "Φ6.5", "吨", "YG"), ("螺纹钢", "HRB400 Φ25", "吨", "LWG"), ("水泥", "P.O 42.5", "袋", "SN"),
         ("中砂", "", "立方米", "ZS"), ("镀锌钢管", "DN50 3.5mm", "米", "DXGG")]
def pad(s, w): b = s.encode('gbk'); return b + b' ' * (w - len(b))
with open(out, 'wb') as f:
    f.write(h)
    chunk = []
    for i in range(n):
        nm, sp, un, jm = names[i % len(names)]
        chunk.append(b' ' + pad('%07d' % (1000000 + i), 7) + pad('%s%d' % (nm, i % 977), 72) + pad(sp, 40) +
                     pad(un, 10) + pad(jm, 10))
        if len(chunk) == 10000: f.write(b''.join(chunk)); chunk = []
    f.write(b''.join(chunk)); f.write(b'\x1a')
PY
}

sheet_of() { # kind n → path, made once
    local f="$work/$1-$2.xlsx"
    if [ ! -f "$f" ]; then
        echo "import: making $f" >&2
        rm -rf "$work/src"
        "$bin" --app-dir "$work/src" init >/dev/null 2>&1
        make_table "$2" "$work/src/data/kmdmku.dbf"
        "$bin" --app-dir "$work/src" export-codes "$work/export-$2.xlsx" >/dev/null
        if [ "$1" = shared ]; then
            # The same rows as a spreadsheet program saves them: every text in the shared strings.
            /usr/bin/python3 - "$2" "$f" <<'PY'
import sys, zipfile
n, out = int(sys.argv[1]), sys.argv[2]
names = [("圆钢", "Φ6.5", "吨", "YG"), ("螺纹钢", "HRB400 Φ25", "吨", "LWG"), ("水泥", "P.O 42.5", "袋", "SN"),
         ("中砂", "", "立方米", "ZS"), ("镀锌钢管", "DN50 3.5mm", "米", "DXGG")]
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
index, strings = {}, []
def s(t):
    if t not in index: index[t] = len(strings); strings.append(t)
    return index[t]
z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)
z.writestr('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
z.writestr('xl/workbook.xml', '<workbook %s xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="kmdmku" sheetId="1" r:id="rId1"/></sheets></workbook>' % ns)
z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="x" Target="worksheets/sheet1.xml"/></Relationships>')
with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as w:
    w.write(('<worksheet %s><sheetData>' % ns).encode())
    head = ["材料编号", "材料名称", "规格", "单位", "JM"]
    buf = ['<row r="1">' + ''.join('<c r="%s1" t="s"><v>%d</v></c>' % ("ABCDE"[c], s(t)) for c, t in enumerate(head)) + '</row>']
    for i in range(n):
        nm, sp, un, jm = names[i % len(names)]
        cells = ['%07d' % (1000000 + i), '%s%d' % (nm, i % 977), sp, un, jm]
        r = i + 2
        buf.append('<row r="%d">' % r + ''.join('<c r="%s%d" t="s"><v>%d</v></c>' % ("ABCDE"[c], r, s(t)) for c, t in enumerate(cells) if t) + '</row>')
        if len(buf) >= 10000: w.write(''.join(buf).encode()); buf = []
    w.write((''.join(buf) + '</sheetData></worksheet>').encode())
with z.open('xl/sharedStrings.xml', 'w', force_zip64=True) as w:
    w.write(('<sst %s count="%d" uniqueCount="%d">' % (ns, len(strings), len(strings))).encode())
    for k in range(0, len(strings), 10000):
        w.write(''.join('<si><t>%s</t></si>' % t for t in strings[k:k + 10000]).encode())
    w.write(b'</sst>')
z.close()
PY
        fi
    fi
    echo "$f"
}

peer() { python3 -c "x = b'\\1' * ($hungry << 30)"; }
prepare() {
    rm -rf "$app"
    "$bin" --app-dir "$app" init >/dev/null 2>&1
    cat "$sheet" >/dev/null
    sync
}
parts() { unzip -Z1 "$sheet" | grep -E '^xl/(worksheets/sheet1|sharedStrings)\.xml$' || true; }
ours() { "$bin" --app-dir "$app" import-codes --clear "$sheet" >&2; } # its words go with a failure
floor() { unzip -p "$sheet" $(parts) >/dev/null; }

timed() { # runner side → "microseconds peakKiB"
    local log="$work/time.log" t0 t1
    t0=$(date +%s%N)
    $1 /usr/bin/time -v -o "$log" bash -c "$(declare -f ours floor parts); $(declare -p bin app sheet); $2" \
        >/dev/null 2>"$work/err.log" || { cat "$work/err.log" >&2; exit 1; }
    t1=$(date +%s%N)
    echo "$(((t1 - t0) / 1000))" "$(grep 'Maximum resident set size' "$log" | awk '{print $NF}')"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

printf '%-8s %8s %-6s %12s %12s %11s %12s %9s\n' sheet rows cores "2-way ratio" "3-way ratio" "ours 2w ms" "floor 2w ms" "peak MiB"
for rows in $rowsList; do
    for kind in $kinds; do
        sheet=$(sheet_of "$kind" "$rows")
        for c in $cores; do
            runner=""
            [ "$c" = all ] || runner="taskset -c $c"
            declare -A med=()
            peak=0
            for cond in 2 3; do
                : >"$work/ours.t"; : >"$work/floor.t"
                prepare; timed "$runner" ours >/dev/null
                for ((r = 0; r < runs; r++)); do
                    for side in ours floor; do
                        prepare
                        [ "$cond" = 3 ] && peer
                        read -r us kib < <(timed "$runner" "$side")
                        echo "$us" >>"$work/$side.t"
                        [ "$side" = ours ] && [ "$kib" -gt "$peak" ] && peak=$kib
                    done
                done
                med[ours$cond]=$(median <"$work/ours.t")
                med[floor$cond]=$(median <"$work/floor.t")
            done
            awk -v k="$kind" -v n="$rows" -v c="$c" -v o2="${med[ours2]}" -v f2="${med[floor2]}" -v o3="${med[ours3]}" \
                -v f3="${med[floor3]}" -v p="$peak" \
                'BEGIN { printf "%-8s %8d %-6s %12.2f %12.2f %11.0f %12.0f %9.1f\n", k, n, c, o2/f2, o3/f3, o2/1000, f2/1000, p/1024 }'
            unset med
        done
    done
done
