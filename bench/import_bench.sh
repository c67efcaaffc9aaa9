#!/usr/bin/env bash
# The import command against formail, in one run over the same generated
# mailbox (import_bench_mbox): COUNT messages of about 3 KB, LF line ends.
#
#   - `tarnvel import -t`: finding, loading and splitting the file and
#     writing every message, output to /dev/null (no server work);
#   - `formail -s` without a program: splitting the same file and writing the
#     messages back to back, output to /dev/null. (`formail -s PROGRAM` would
#     start a process per message and time fork and exec, not splitting.)
#   - the full import into the empty store of a private server.
#
# Prints seconds, messages per second, the ratio to formail, and tarnvel's
# peak memory next to the file's size: the file is read through a window and
# each message goes to the server as soon as it is read, so the peak should
# stay small and flat whatever the file's size (import_memory_bench.sh
# measures that on far larger files).
#
#   bench/import_bench.sh BUILD_DIR [COUNT]
#
# BUILD_DIR is a build with bin/tarnvel, bin/quorbeld and
# bench/import_bench_mbox (configured with -DTARNVEL_BENCH=ON). COUNT
# defaults to 100000 (about 300 MB). IMPORT_BENCH_ROUNDS sets the timed runs
# of the two splitting figures (default 3, best taken, after a warm-up).
set -euo pipefail

build=$(realpath "${1:?usage: import_bench.sh BUILD_DIR [COUNT]}")
count=${2:-100000}
rounds=${IMPORT_BENCH_ROUNDS:-3}


# shellcheck source=bench/private_server.sh
source "$(dirname "$(realpath "$0")")/private_server.sh"
require_built "$build" bin/tarnvel bin/quorbeld bench/import_bench_mbox
require_tools formail /usr/bin/time bc
start_private_server "$build" import_bench

mbox=$work/bench.mbox
echo "generating $count messages ..."
"$build/bench/import_bench_mbox" "$mbox" "$count"
megabytes=$(echo "$(stat -c %s "$mbox") / 1000000" | bc -l)
printf 'mailbox: %d messages, %.1f MB\n' "$count" "$megabytes"

# timed IN OUT CMD...: runs CMD with stdin from IN and stdout to OUT; sets
# `seconds` (wall) and `peak_kb` (largest resident set).
timed() {
  local in=$1 out=$2
  shift 2
  local start
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/time" "$@" < "$in" > "$out"
  seconds=$(echo "$(date +%s.%N) - $start" | bc -l)
  read -r peak_kb < "$work/time"
}

# best IN OUT CMD...: a warm-up run, then `rounds` timed runs; keeps the
# shortest time and the largest peak in `best_seconds` and `best_peak_kb`.
best() {
  local in=$1 out=$2
  shift 2
  "$@" < "$in" > "$out"
  best_seconds=
  best_peak_kb=0
  for _ in $(seq "$rounds"); do
    timed "$in" "$out" "$@"
    if [[ -z $best_seconds ]] || (($(echo "$seconds < $best_seconds" | bc -l))); then
      best_seconds=$seconds
    fi
    if ((peak_kb > best_peak_kb)); then best_peak_kb=$peak_kb; fi
  done
}

# Every message must be found before the figures mean anything.
"$prog/tarnvel" import -t "$mbox" | tail -n 3 | tr -d '\r' > "$work/show.out"
grep -q "^# Recognized  : $count\$" "$work/show.out" || { cat "$work/show.out" >&2; exit 1; }
found=$(formail -s < "$mbox" | grep -c '^From ' || true)
[[ $found == "$count" ]] || { echo "formail found $found messages" >&2; exit 1; }

best /dev/null /dev/null "$prog/tarnvel" import -t "$mbox"
show_seconds=$best_seconds
show_peak_kb=$best_peak_kb
# formail reads the mailbox from standard input.
best "$mbox" /dev/null formail -s
formail_seconds=$best_seconds
formail_peak_kb=$best_peak_kb

timed /dev/null "$work/import.out" "$prog/tarnvel" import "$mbox"
import_seconds=$seconds
import_peak_kb=$peak_kb
tr -d '\r' < "$work/import.out" | grep -q "^# Imported/New: $count\$" || {
  cat "$work/import.out" >&2
  exit 1
}

rate() { echo "$count / $1" | bc -l; }
# Kilobytes (1024 bytes) as the file size is given: MB of 1000000 bytes.
mb() { echo "$1 * 1024 / 1000000" | bc -l; }
echo "timing: splitting figures best of $rounds runs after a warm-up; full import once"
printf '  %-36s %9s %12s %14s %10s\n' run seconds messages/s "time/formail" "peak MB"
printf '  %-36s %9.2f %12.0f %13.2fx %10.1f\n' "formail -s (split, concatenate)" \
  "$formail_seconds" "$(rate "$formail_seconds")" 1 "$(mb "$formail_peak_kb")"
printf '  %-36s %9.2f %12.0f %13.2fx %10.1f\n' "tarnvel import -t (split, show)" \
  "$show_seconds" "$(rate "$show_seconds")" "$(echo "$show_seconds / $formail_seconds" | bc -l)" \
  "$(mb "$show_peak_kb")"
printf '  %-36s %9.2f %12.0f %13.2fx %10.1f\n' "tarnvel import (into empty store)" \
  "$import_seconds" "$(rate "$import_seconds")" \
  "$(echo "$import_seconds / $formail_seconds" | bc -l)" "$(mb "$import_peak_kb")"
printf 'tarnvel peak memory against the file: -t %.3fx, import %.3fx (goal: far below 1x)\n' \
  "$(echo "$(mb "$show_peak_kb") / $megabytes" | bc -l)" \
  "$(echo "$(mb "$import_peak_kb") / $megabytes" | bc -l)"
