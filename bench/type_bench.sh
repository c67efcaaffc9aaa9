#!/usr/bin/env bash
# `tarnvel type` of one large group, redirected to a file, against `cat` of
# the same bytes stored as one file, in one run. Prints articles per second,
# MB/s, the ratio, and tarnvel's peak memory (which must not grow with the
# group: articles are streamed).
#
#   bench/type_bench.sh BUILD_DIR [COUNT]
#
# BUILD_DIR holds bin/tarnvel and bin/quorbeld; COUNT articles of about 3 KB
# (default 100000) go into one group of a private server.
set -euo pipefail

build=$(realpath "${1:?usage: type_bench.sh BUILD_DIR [COUNT]}")
count=${2:-100000}
rounds=${TYPE_BENCH_ROUNDS:-3}
here=$(dirname "$(realpath "$0")")

# shellcheck source=bench/private_server.sh
source "$here/private_server.sh"
start_private_server "$build" type_bench

echo "generating $count articles in one group ..."
python3 "$here/gen_articles.py" --count "$count" --groups 1 --batch "$work/batch.rnews" \
  --spool "$work/spool" > /dev/null
"$prog/tarnvel" import "$work/batch.rnews" > "$work/import.out"
grep -q "Imported/New: $count" "$work/import.out" || { cat "$work/import.out" >&2; exit 1; }
rm -f "$work/batch.rnews"

# The peer's input: the group's articles as one file, the bytes type writes.
"$prog/tarnvel" type '^bench\.group0$' > "$work/group.txt"
bytes=$(stat -c %s "$work/group.txt")
rm -rf "$work/spool"

now() { date +%s.%N; }
best_time() {
  local best= t start
  for _ in $(seq "$rounds"); do
    # A fresh output file for every run, removed outside the timing.
    rm -f "$work/out"
    sync -f "$work" 2> /dev/null || true
    start=$(now)
    "$@" > "$work/out"
    t=$(echo "$(now) - $start" | bc -l)
    if [[ -z $best ]] || (($(echo "$t < $best" | bc -l))); then best=$t; fi
  done
  echo "$best"
}

t_type=$(best_time "$prog/tarnvel" type '^bench\.group0$')
cmp -s "$work/out" "$work/group.txt" || { echo "type output differs between runs" >&2; exit 1; }
t_cat=$(best_time cat "$work/group.txt")
peak_kb=$( { /usr/bin/time -f %M "$prog/tarnvel" type '^bench\.group0$' > /dev/null; } 2>&1 | tail -1)

printf 'articles: %d, %.1f MB\n' "$count" "$(echo "$bytes / 1000000" | bc -l)"
printf '  %-28s %8s %14s %9s\n' run seconds articles/s MB/s
printf '  %-28s %8.2f %14.0f %9.0f\n' "tarnvel type > file" "$t_type" \
  "$(echo "$count / $t_type" | bc -l)" "$(echo "$bytes / 1000000 / $t_type" | bc -l)"
printf '  %-28s %8.2f %14.0f %9.0f\n' "cat one file > file" "$t_cat" \
  "$(echo "$count / $t_cat" | bc -l)" "$(echo "$bytes / 1000000 / $t_cat" | bc -l)"
printf 'tarnvel takes %.1fx the time of cat; peak memory %.1f MB\n' \
  "$(echo "$t_type / $t_cat" | bc -l)" "$(echo "$peak_kb / 1024" | bc -l)"
