#!/usr/bin/env bash
# Peak memory and time of `tarnvel import -t` on inputs far larger than the
# memory it may use: a generated mailbox (import_bench_mbox), the same
# messages as an rnews batch, and the mailbox compressed with zstd (read
# from a file and from standard input). The import reads every input
# through a window, so its peak should stay flat whatever the size.
#
#   bench/import_memory_bench.sh BUILD_DIR [MEGABYTES]
#
# MEGABYTES (default 1000) is the size of the mailbox. Every tarnvel run is
# made under an address-space limit (ulimit -v; IMPORT_BENCH_LIMIT_MB,
# default 256) that a reader holding the file whole cannot meet; a run that
# fails under it is reported as failed. OLD_TARNVEL=PATH measures another
# build of tarnvel the same way (one from before the window, say), beside
# this one. Peers timed alike in the same run: cat of the file (reading it
# alone) and formail -s (splitting the mailbox, output to /dev/null); each
# run once, after a cat has put the file in the page cache.
set -euo pipefail

build=$(realpath "${1:?usage: import_memory_bench.sh BUILD_DIR [MEGABYTES]}")
megabytes=${2:-1000}
limit_mb=${IMPORT_BENCH_LIMIT_MB:-256}


# shellcheck source=bench/private_server.sh
source "$(dirname "$(realpath "$0")")/private_server.sh"
require_built "$build" bin/tarnvel bin/quorbeld bench/import_bench_mbox
require_tools formail /usr/bin/time bc zstd
start_private_server "$build" import_memory_bench
if [[ -n ${OLD_TARNVEL:-} ]]; then
  mkdir -p "$work/old"
  cp "$OLD_TARNVEL" "$work/old/tarnvel"
  cp "$prog/automation.ini" "$work/old/"
fi

# About 2.9 KB a message.
count=$((megabytes * 1000000 / 2900))
echo "generating $count messages ..."
"$build/bench/import_bench_mbox" "$work/box.mbox" "$count"
"$build/bench/import_bench_mbox" --rnews "$work/batch.rnews" "$count"
zstd -q -1 -T2 "$work/box.mbox" -o "$work/box.mbox.zst"
size_mb() { echo "$(stat -c %s "$1") / 1000000" | bc -l; }
printf 'mailbox %.0f MB, rnews batch %.0f MB, zstd mailbox %.0f MB; %d messages; limit %d MB\n' \
  "$(size_mb "$work/box.mbox")" "$(size_mb "$work/batch.rnews")" "$(size_mb "$work/box.mbox.zst")" \
  "$count" "$limit_mb"

# run LABEL IN LIMITED CMD...: CMD with stdin from IN and stdout to /dev/null,
# under the address-space limit when LIMITED is 1; prints one table line.
run() {
  local label=$1 in=$2 limited=$3
  shift 3
  local start status=0 seconds peak_kb
  start=$(date +%s.%N)
  (
    if ((limited)); then ulimit -v $((limit_mb * 1024)); fi
    exec /usr/bin/time -f '%M' -o "$work/time" "$@"
  ) < "$in" > /dev/null 2> "$work/err" || status=$?
  seconds=$(echo "$(date +%s.%N) - $start" | bc -l)
  peak_kb=$(tail -n 1 "$work/time")
  if ((status == 0)); then
    printf '  %-44s %8.2f %10.1f %10.1f\n' "$label" "$seconds" "$(echo "$in_mb / $seconds" | bc -l)" \
      "$(echo "$peak_kb * 1024 / 1000000" | bc -l)"
  else
    printf '  %-44s   failed (exit %d) %s\n' "$label" "$status" "$(head -c 120 "$work/err" | tr '\r\n' '  ')"
  fi
}

printf '  %-44s %8s %10s %10s\n' run seconds "MB/s" "peak MB"
for input in box.mbox batch.rnews box.mbox.zst; do
  file=$work/$input
  in_mb=$(size_mb "$file")
  cat "$file" > /dev/null
  echo "$input:"
  run "cat (reading alone)" "$file" 0 cat
  if [[ $input == box.mbox ]]; then run "formail -s (splitting)" "$file" 0 formail -s; fi
  run "tarnvel import -t FILE" /dev/null 1 "$prog/tarnvel" import -t "$file"
  if [[ $input == box.mbox.zst ]]; then run "tarnvel import -t - < FILE" "$file" 1 "$prog/tarnvel" import -t -; fi
  if [[ -n ${OLD_TARNVEL:-} ]]; then
    run "OLD_TARNVEL import -t FILE" /dev/null 1 "$work/old/tarnvel" import -t "$file"
    run "OLD_TARNVEL import -t FILE, no limit" /dev/null 0 "$work/old/tarnvel" import -t "$file"
  fi
done
