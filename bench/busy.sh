#!/usr/bin/env bash
# Whole jobs against their byte floor, as a clerk's busy PC runs them. Each job and its floor run
# interleaved, the inputs in the page cache and every run starting with nothing dirty:
#   2-way  ours, floor, ours, floor, …
#   3-way  the same with a memory-hungry peer before each run: it fills and frees a few GiB, so
#          the run that follows gets fresh pages from the kernel, as after a browser or an office
#          suite has run
# on all cores and under `taskset -c 0,1`. Printed per job: the median of ours ÷ the median of
# the floor in each condition, and our peak resident size (/usr/bin/time -v).
#
#   backup     tessaline backup of a month (its period files and the year detail) into an
#              emptied folder; floor: cp -a of the same files + sync
#   restore    tessaline restore of a deleted year's snapshot; floor: cp -a of the snapshot's
#              files back into data/ + sync
#   post       first posting of December (the ledger holds eleven months); floor: the inputs
#              read (cat > /dev/null) and the outputs written (dd, their sizes, conv=fsync)
#   repost     posting December again over itself; floor as for post
#   summarise  the December summary; floor as for post
#   consumption  the December consumption report into wzbb over the one before; floor as for post
#   settle     the December goods-payment settlement into hfjs; floor as for post
#   arrears    the arrears per supplier up to December (hkhz, hkfkhz); floor as for post
#   pricediff  the December budget price differences into clyscj; floor as for post
#   plans      the plans up to December against the year's receipts (cljhclku); floor as for post
#              (these five read and write tables of the folder itself too, not only of data/)
#
# Usage: bench/busy.sh [JOB...]   (default: backup restore post repost summarise)
#   TESSALINE=path  the program measured (default: build/app/tessaline)
#   SCALE=N         demo scale (default 100: about 1.2M ledger lines, 470 MB of data)
#   RUNS=N          timed runs of each side per condition (default 5)
#   HUNGRY_GIB=N    what the peer fills (default 4)
#   CORES="all 0,1" the core sets ("all" or a taskset list)
#   WORK_DIR=dir    where the folders are made (default ${TMPDIR:-/tmp}/tessaline-bench-busy)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bin="${TESSALINE:-$here/../build/app/tessaline}"
[ -x "$bin" ] || { echo "busy: $bin not built" >&2; exit 1; }
bin="$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")"
scale="${SCALE:-100}"
runs="${RUNS:-5}"
hungry="${HUNGRY_GIB:-4}"
cores="${CORES:-all 0,1}"
work="${WORK_DIR:-${TMPDIR:-/tmp}/tessaline-bench-busy}"
jobs=("$@")
[ ${#jobs[@]} -gt 0 ] || jobs=(backup restore post repost summarise)
export QT_QPA_PLATFORM=offscreen TESSALINE_HOME=
mkdir -p "$work"

base="$work/base$scale"      # demo data, the whole year posted and summarised
base11="$work/base$scale-11" # the same with December not yet posted
app="$work/app"              # the folder a job runs on
out="$work/out"              # a backup's target; the floor's outputs
tess() { "$bin" --app-dir "$app" "$@"; }

if [ ! -f "$base/data/2025ye12.dbf" ] || [ ! -f "$base11/data/2025ye11.dbf" ]; then
    echo "busy: making the demo folders (scale $scale)" >&2
    rm -rf "$base" "$base11"
    "$bin" --app-dir "$base11" demo --scale "$scale" >/dev/null
    "$bin" --app-dir "$base11" post 2025 1 --through 2025 11 >/dev/null
    cp -a "$base11" "$base"
    "$bin" --app-dir "$base" post 2025 12 >/dev/null
    "$bin" --app-dir "$base" summarise 2025 12 >/dev/null
fi

# The peer: fills and frees this many GiB.
peer() { python3 -c "x = b'\\1' * ($hungry << 30)"; }

# Per job: the folder it starts from, our command, and what the floor copies, reads or writes.
start_of() {
    case "$1" in
    post) echo "$base11" ;; restore) echo "$work/restore-base" ;; consumption) echo "$work/consumed-base" ;; *) echo "$base" ;;
    esac
}
ours_args() {
    case "$1" in
    backup) echo backup 2025 3 "$out" ;;
    restore) echo restore "$snap" --yes ;;
    post | repost) echo post 2025 12 ;;
    summarise) echo summarise 2025 12 ;;
    consumption) echo consumption 2025 12 ;;
    settle) echo settle 2025 12 ;;
    arrears) echo arrears 2025 12 ;;
    pricediff) echo price-diff 2025 12 ;;
    plans) echo plan-analysis 2025 12 ;;
    esac
}
snap="" backup_files="" inputs="" outputs="" out_sizes=""
setup_job() {
    case "$1" in
    backup)
        backup_files=$(cd "$base/data" && ls | grep -iE '^2025..3\.|^2025mxku\.' | sed "s|^|$app/data/|" | tr '\n' ' ')
        ;;
    restore)
        rm -rf "$work/restore-base"; cp -a "$base" "$work/restore-base"
        "$bin" --app-dir "$work/restore-base" delete-year 2025 --yes >/dev/null
        snap=$("$bin" --app-dir "$work/restore-base" snapshots | head -1 | cut -f1)
        ;;
    post | repost | summarise | consumption | settle | arrears | pricediff | plans)
        # The files the job reads (opened read-only in data/) and writes (changed), found by one run.
        # The five later jobs also read the tables they rewrite (opened for writing), but not those
        # they empty first.
        local scope=data/ mode=O_RDONLY emptied=
        case "$1" in consumption | settle | arrears | pricediff | plans) scope= mode=O_ ;; esac
        case "$1" in consumption) emptied=wzbb.dbf ;; arrears) emptied="hkhz.dbf hkfkhz.dbf" ;;
            pricediff) emptied=clyscj.dbf ;; plans) emptied=cljhclku.dbf ;; esac
        # The report runs over the one before it, as it does month after month.
        if [ "$1" = consumption ]; then
            rm -rf "$work/consumed-base"; cp -a "$base" "$work/consumed-base"
            "$bin" --app-dir "$work/consumed-base" consumption 2025 12 >/dev/null
        fi
        prepare "$1"
        sleep 1.1; touch "$work/mark"; sleep 1.1
        strace -f -qq -e trace=openat -o "$work/strace.log" "$bin" --app-dir "$app" $(ours_args "$1") >/dev/null
        inputs=$(grep -o "\"$app/$scope[^\"]*\", $mode" "$work/strace.log" | cut -d'"' -f2 | sort -u |
            while read -r f; do
                b=$(basename "$f" | tr '[:upper:]' '[:lower:]')
                if [ -f "$f" ] && [ "$b" != tessaline.lock ] && ! [[ " $emptied " == *" $b "* ]]; then echo "$f"; fi
            done | tr '\n' ' ')
        outputs=$(cd "$app" && find ${scope:-.} -type f -newer "$work/mark" ! -name tessaline.lock ! -path '*/worklog/*' | sed "s|^\./||; s|^|$app/|" | tr '\n' ' ')
        # Sizes now, for the floor's writes.
        out_sizes=""
        for f in $outputs; do out_sizes+="$(basename "$f"):$(stat -c %s "$f") "; done
        [ -n "$outputs" ] || { echo "busy: $1 writes nothing?" >&2; exit 1; }
        echo "busy: $1 reads $(du -cb $inputs | tail -1 | cut -f1) bytes ($(echo $inputs | sed "s|$app/data/||g; s|$app/||g")), writes $(du -cb $outputs | tail -1 | cut -f1) ($(echo $outputs | sed "s|$app/data/||g; s|$app/||g"))" >&2
        ;;
    esac
}
prepare() {
    rm -rf "$app" "$out"
    cp -a "$(start_of "$1")" "$app"
    mkdir -p "$out"
    rm -f "$app/tessaline.lock"
    cat "$app"/data/* >/dev/null
    sync
}
ours() { "$bin" --app-dir "$app" $(ours_args "$1"); }
floor() {
    case "$1" in
    backup) cp -a $backup_files "$out"/ && sync ;;
    restore) cp -a "$app/snapshots/$snap/files/data/." "$app/data/" && sync ;;
    post | repost | summarise | consumption | settle | arrears | pricediff | plans)
        cat $inputs >/dev/null
        local f
        for f in $out_sizes; do
            dd if=/dev/zero of="$out/${f%%:*}" bs=1M count="${f##*:}" iflag=count_bytes conv=fsync status=none
        done
        ;;
    esac
}

# One timed run: prints "microseconds peakKiB".
timed() {  # runner side job
    local log="$work/time.log" t0 t1 body
    body="$(declare -f ours_args ours floor); $(declare -p bin app out snap backup_files inputs outputs out_sizes 2>/dev/null)"
    t0=$(date +%s%N)
    $1 /usr/bin/time -v -o "$log" bash -c "$body; $2 $3" >/dev/null 2>"$work/err.log" || { cat "$work/err.log" >&2; exit 1; }
    t1=$(date +%s%N)
    echo "$(( (t1 - t0) / 1000 ))" "$(grep 'Maximum resident set size' "$log" | awk '{print $NF}')"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# trial      the trial balance of December, its unmatched lines printed (the dump format);
#            floor: the month's slip file read (cat > /dev/null). The other jobs' functions are
#            kept under *_others and handed to the timed shell with export -f.
eval "$(declare -f ours_args floor setup_job | sed -E 's/^(ours_args|floor|setup_job) \(\)/\1_others ()/')"
ours_args() { if [ "$1" = trial ]; then echo trial-balance 2025 12; else ours_args_others "$1"; fi; }
floor() { if [ "$1" = trial ]; then cat $inputs >/dev/null; else floor_others "$1"; fi; }
setup_job() {
    [ "$1" = trial ] || { setup_job_others "$1"; return; }
    prepare trial
    inputs=$(cd "$app/data" && ls | grep -iE '^2025wz12\.dbf$' | sed "s|^|$app/data/|")
    echo "busy: trial reads $(du -cb $inputs | tail -1 | cut -f1) bytes" >&2
}
export -f ours_args_others floor_others

printf '%-10s %-9s %14s %14s %12s %12s %9s\n' job cores "2-way ratio" "3-way ratio" "ours 2w ms" "floor 2w ms" "peak MiB"
for job in "${jobs[@]}"; do
    setup_job "$job"
    for c in $cores; do
        runner=""
        [ "$c" = all ] || runner="taskset -c $c"
        declare -A med=()
        peak=0
        for cond in 2 3; do
            : >"$work/ours.t"; : >"$work/floor.t"
            # One untimed round first: the page cache holds the inputs, the program is loaded.
            prepare "$job"; timed "$runner" ours "$job" >/dev/null
            for ((r = 0; r < runs; r++)); do
                for side in ours floor; do
                    prepare "$job"
                    [ "$cond" = 3 ] && peer
                    read -r us kib < <(timed "$runner" "$side" "$job")
                    echo "$us" >>"$work/$side.t"
                    [ "$side" = ours ] && [ "$kib" -gt "$peak" ] && peak=$kib
                done
            done
            med[ours$cond]=$(median <"$work/ours.t")
            med[floor$cond]=$(median <"$work/floor.t")
        done
        awk -v j="$job" -v c="$c" -v o2="${med[ours2]}" -v f2="${med[floor2]}" -v o3="${med[ours3]}" -v f3="${med[floor3]}" -v p="$peak" \
            'BEGIN { printf "%-10s %-9s %14.2f %14.2f %12.0f %12.0f %9.1f\n", j, c, o2/f2, o3/f3, o2/1000, f2/1000, p/1024 }'
        unset med
    done
done
