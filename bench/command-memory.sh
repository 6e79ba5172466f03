#!/usr/bin/env bash
# The memory of one whole command: its peak resident size, and the largest the program's own
# memory (RssAnon) and its file pages (RssFile) were while it ran, sampled from
# /proc/PID/status every few milliseconds; and its wall time. Output goes to /dev/null.
# Usage: bench/command-memory.sh COMMAND [ARGS...]
#   e.g. bench/command-memory.sh build/app/tessaline dump /tmp/tessaline-bench-export/big/data/2025MXKU.DBF
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
t0=$(date +%s%N)
"$@" > /dev/null &
pid=$!
hwm=0 anon=0 file=0
while [ -r "/proc/$pid/status" ]; do
    while read -r key value _; do
        case "$key" in
            VmHWM:) [ "$value" -gt "$hwm" ] && hwm=$value ;;
            RssAnon:) [ "$value" -gt "$anon" ] && anon=$value ;;
            RssFile:) [ "$value" -gt "$file" ] && file=$value ;;
        esac
    done < "/proc/$pid/status" 2>/dev/null || true
    # A finished child stays a zombie until waited for: its status has no memory lines then.
    grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null && break
    sleep 0.005
done
rc=0
wait "$pid" || rc=$?
t1=$(date +%s%N)
awk -v h="$hwm" -v a="$anon" -v f="$file" -v ms="$(( (t1 - t0) / 1000000 ))" -v rc="$rc" \
    'BEGIN { printf "peak_rss=%.1fMiB max_anon=%.1fMiB max_file=%.1fMiB wall=%dms rc=%d\n", h/1024, a/1024, f/1024, ms, rc }'
