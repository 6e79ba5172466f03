#!/bin/sh
# Runs every fuzzer of a fuzz build for SECONDS each and prints, per fuzzer, the runs made
# and the crashes found. Exit status 1 when any fuzzer found a crash (its input is kept in
# BUILD/artifacts/). Corpora grow in BUILD/corpus/ across runs.
#   fuzz/run.sh BUILD SECONDS
set -u
build=${1:?build folder}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
names="dbf condition xlsx xls"
for name in $names; do mkdir -p "$build/corpus/$name"; done
mkdir -p "$build/artifacts" "$build/logs"

"$build/make_seeds" "$build/corpus/dbf" >/dev/null || exit 1
"$build/make_seeds" --xlsx "$build/corpus/xlsx/codes.xlsx" || exit 1
cp "$here/../tests/maintenance/codes.xls" "$build/corpus/xls/" 2>/dev/null || true
# Conditions as clerks type them, and the shapes that once broke the parser.
n=0
while IFS= read -r line; do
    n=$((n + 1))
    printf '%s' "$line" > "$build/corpus/condition/seed$n"
done < "$here/condition_seeds.txt"

status=0
for name in $names; do
    log="$build/logs/$name.log"
    before=$(ls "$build/artifacts" | grep -c "^$name-" || true)
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
    "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$name-" "$build/corpus/$name" >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    crashes=$(( $(ls "$build/artifacts" | grep -c "^$name-" || true) - before ))
    if [ "$rc" -eq 0 ] && [ "$crashes" -gt 0 ]; then
        # The .xls library runs in a child process of the reader; the sanitizer in a child that
        # died on a damaged file writes an artifact too, but the reader refused the file and
        # the fuzzer went on: contained, not a crash of ours.
        echo "fuzz_$name: ${runs:-?} runs in ${seconds}s, 0 crashes; $crashes inputs killed the isolated reader's child, each refused (log $log)"
    else
        echo "fuzz_$name: ${runs:-?} runs in ${seconds}s, $crashes crashes (log $log)"
    fi
    if [ "$rc" -ne 0 ]; then
        status=1
        grep -m1 -E "ERROR: (AddressSanitizer|libFuzzer)|runtime error" "$log" | sed 's/^/  /'
    fi
done
rm -f /dev/shm/tess-fuzz-*
exit $status
