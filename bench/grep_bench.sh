#!/usr/bin/env bash
# The grep command against rg and grep, in one run over the same articles:
# `tarnvel grep -c` searches a private server's store over its socket, the
# peers search a spool directory holding every article as a file of its own.
# Prints the seconds (best of several runs after a warm-up), MB/s of article
# text and the ratio to `rg -j1`, then where tarnvel's time goes per article
# (grep_parts_bench).
#
#   bench/grep_bench.sh BUILD_DIR [COUNT]
#
# BUILD_DIR is a build with the programs (bin/tarnvel, bin/quorbeld) and,
# for the breakdown, bench/grep_parts_bench. COUNT articles of about 3 KB
# (default 100000). GREP_BENCH_ROUNDS sets the timed runs (default 5; the best one counts, as the
# figures swing with whatever else runs on the machine).
set -euo pipefail

build=$(realpath "${1:?usage: grep_bench.sh BUILD_DIR [COUNT]}")
count=${2:-100000}
rounds=${GREP_BENCH_ROUNDS:-5}
here=$(dirname "$(realpath "$0")")
literal=linux
caseless=kernel

# shellcheck source=bench/private_server.sh
source "$here/private_server.sh"
require_built "$build" bin/tarnvel bin/quorbeld bin/tarnvel.dat
require_tools rg grep python3
start_private_server "$build" grep_bench

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }

echo "generating $count articles ..."
bytes=$(python3 "$here/gen_articles.py" --count "$count" --batch "$work/batch.rnews" \
  --spool "$work/spool")
megabytes=$(echo "$bytes / 1000000" | bc -l)
printf 'articles: %d, %.1f MB of article text\n' "$count" "$megabytes"

start=$(now)
"$prog/tarnvel" import "$work/batch.rnews" > "$work/import.out"
import_seconds=$(elapsed "$start" "$(now)")
grep -q "Imported/New: $count" "$work/import.out" || { cat "$work/import.out" >&2; exit 1; }
printf 'import: %.1f s, %.0f articles/s\n' "$import_seconds" \
  "$(echo "$count / $import_seconds" | bc -l)"
rm -f "$work/batch.rnews"

# Sum of the counts a tool printed: "name:count" lines, CR LF or LF.
sum_counts() { tr -d '\r' < "$1" | awk -F: '{ s += $NF } END { print s + 0 }'; }

# best_time OUT CMD...: runs CMD once to warm up, then `rounds` times with
# its output in OUT, and prints the shortest time in seconds.
best_time() {
  local out=$1 best= t start
  shift
  "$@" > "$out"
  for _ in $(seq "$rounds"); do
    start=$(now)
    "$@" > "$out"
    t=$(elapsed "$start" "$(now)")
    if [[ -z $best ]] || (($(echo "$t < $best" | bc -l))); then best=$t; fi
  done
  echo "$best"
}

# grep exits 1 when nothing matched; that is a result, not a failure here.
grep_c() { LC_ALL=C grep -rc "$@" || [[ $? == 1 ]]; }
rg_c() { rg -c "$@" || [[ $? == 1 ]]; }

run_pattern() {
  local label=$1 option=$2 pattern=$3
  local -a names commands
  local o=${option:+ $option}
  names=("tarnvel grep -c$o" "rg -j1 -c$o" "rg -c$o ($(nproc) threads)" "grep -rc$o (LC_ALL=C)")
  local tarnvel_args=(-c) peer_args=()
  if [[ -n $option ]]; then tarnvel_args+=("$option"); peer_args+=("$option"); fi
  local times=() counts=() t
  t=$(best_time "$work/out" "$prog/tarnvel" grep "${tarnvel_args[@]}" "$pattern" '^bench\.')
  times+=("$t"); counts+=("$(sum_counts "$work/out")")
  t=$(best_time "$work/out" rg_c -j1 "${peer_args[@]}" "$pattern" "$work/spool")
  times+=("$t"); counts+=("$(sum_counts "$work/out")")
  t=$(best_time "$work/out" rg_c "${peer_args[@]}" "$pattern" "$work/spool")
  times+=("$t"); counts+=("$(sum_counts "$work/out")")
  t=$(best_time "$work/out" grep_c "${peer_args[@]}" "$pattern" "$work/spool")
  times+=("$t"); counts+=("$(sum_counts "$work/out")")

  echo
  echo "pattern '$pattern' ($label)"
  printf '  %-32s %9s %9s %12s %10s\n' tool seconds MB/s "tarnvel/it" "lines"
  local i
  for i in "${!names[@]}"; do
    printf '  %-32s %9.3f %9.1f %11.2fx %10s\n' "${names[$i]}" "${times[$i]}" \
      "$(echo "$megabytes / ${times[$i]}" | bc -l)" \
      "$(echo "${times[0]} / ${times[$i]}" | bc -l)" "${counts[$i]}"
  done
  for i in "${!counts[@]}"; do
    [[ ${counts[$i]} == "${counts[0]}" ]] || echo "  WARNING: ${names[$i]} counted ${counts[$i]} lines"
  done
  printf '  tarnvel against rg -j1: %.2fx the time (goal: at most 3x)\n' \
    "$(echo "${times[0]} / ${times[1]}" | bc -l)"
}

echo "timing: best of $rounds runs after one warm-up run each"
run_pattern literal "" "$literal"
run_pattern caseless -i "$caseless"

echo
if [[ -x $build/bench/grep_parts_bench ]]; then
  "$build/bench/grep_parts_bench" "$prog" "$literal" "$caseless"
else
  echo "(no $build/bench/grep_parts_bench: build it for the per-article breakdown)"
fi
