#!/usr/bin/env bash
# Pulling one large group over NNTP from quorbeld's news service: suck
# (one file per article) and a Python nntplib reader (ARTICLE by number over
# one connection), articles per second, and the overview of the whole group
# in one OVER; with the same clients pulling the
# same articles from a private Debian inn2 server when inn2 is installed
# (bench/inn_peer.sh sets one up and removes it again).
#
#   bench/nntp_bench.sh BUILD_DIR [COUNT]
#
# COUNT articles of about 3 KB (default 100000) go into one group. suck
# pulls all of them; the nntplib reader the first NNTPLIB_COUNT (default
# 5000: against inn2 it waits about 40 ms per article for a delayed
# acknowledgement, so all of them would take an hour). Every pull writes
# into a fresh directory; what each client got is counted and compared
# with the stored articles.
set -euo pipefail

build=$(realpath "${1:?usage: nntp_bench.sh BUILD_DIR [COUNT]}")
count=${2:-100000}
nntplib_count=${NNTPLIB_COUNT:-5000}
((nntplib_count <= count)) || nntplib_count=$count
here=$(dirname "$(realpath "$0")")
python=/usr/bin/python3
export QUORBELD_ARGS="${QUORBELD_ARGS---pin} --nntp 127.0.0.1:0"

# shellcheck source=bench/private_server.sh
source "$here/private_server.sh"
start_private_server "$build" nntp_bench
for _ in $(seq 100); do
  port=$(grep -o 'NNTP service on 127.0.0.1:[0-9]*' "$work/store/quorbeld.log" | cut -d: -f2 || true)
  [[ -n $port ]] && break
  sleep 0.1
done

echo "generating $count articles in one group ..."
"$python" "$here/gen_articles.py" --count "$count" --groups 1 --batch "$work/batch.rnews" \
  --spool "$work/spool" > /dev/null
"$prog/tarnvel" import "$work/batch.rnews" > "$work/import.out"
grep -q "Imported/New: $count" "$work/import.out" || { cat "$work/import.out" >&2; exit 1; }
rm -f "$work/batch.rnews"
group=bench.group0

now() { date +%s.%N; }

# suck HOST PORT: pulls the whole group into a fresh directory; prints the
# seconds it took. The articles must all arrive, each equal to the stored
# one with LF line ends (suck keeps its files as a spool does).
suck_pull() {
  local dir
  dir=$(mktemp -d "$work/suck.XXXXXX")
  mkdir -p "$dir/msgs" "$dir/data" "$dir/tmp"
  echo "$group 0" > "$dir/data/sucknewsrc"
  local start
  start=$(now)
  (cd "$dir" && suck "$1" -N "$2" -dm msgs -dd data -dt tmp -m -n -c -K -q > suck.out 2>&1)
  local seconds
  seconds=$(echo "$(now) - $start" | bc -l)
  local got
  got=$(find "$dir/msgs" -type f | wc -l)
  [[ $got -eq $count ]] || { echo "suck got $got of $count articles" >&2; exit 1; }
  # Spot checks: the first and the last article, by Message-ID.
  for n in 1 "$count"; do
    local file
    file=$(grep -rl "^Message-ID: <$((n - 1)).1@bench.example>$" "$dir/msgs" | head -1)
    # inn2 adds its name to Path and an Xref header: those are left out.
    cmp -s <(grep -v '^Path:\|^Xref:' "$file") <(tr -d '\r' < "$work/spool/$group/$n" | grep -v '^Path:') ||
      { echo "suck: article $n differs" >&2; exit 1; }
  done
  rm -rf "$dir"
  echo "$seconds"
}

# nntplib HOST PORT: ARTICLE for the first NNTPLIB_COUNT numbers over one
# connection, each written to a file of its own, as suck does; prints the
# seconds it took.
nntplib_pull() {
  local dir
  dir=$(mktemp -d "$work/nntplib.XXXXXX")
  "$python" -W ignore - "$1" "$2" "$group" "$dir" "$nntplib_count" "$work/spool/$group" << 'EOF'
import nntplib, os, sys, time
host, port, group, out, count, spool = sys.argv[1:7]
count = int(count)
s = nntplib.NNTP(host, int(port), readermode=True)
start = time.monotonic()
_, n, first, last, _ = s.group(group)
_, numbers = s._longcmdstring("LISTGROUP %s %d-%d" % (group, first, first + count - 1))
for number in numbers:
    _, info = s.article(int(number))
    with open(os.path.join(out, number), "wb") as f:
        f.write(b"\r\n".join(info.lines) + b"\r\n")
seconds = time.monotonic() - start
s.quit()
assert len(numbers) == count, (len(numbers), count)
got = sorted(os.listdir(out), key=int)
def comparable(text):  # inn2 adds its name to Path and an Xref header
    return [l for l in text.split(b"\r\n") if not l.startswith((b"Path:", b"Xref:"))]
first_article = open(os.path.join(out, got[0]), "rb").read()
assert comparable(first_article) == comparable(open(os.path.join(spool, "1"), "rb").read()), \
    "article 1 differs"
print(seconds)
EOF
  rm -rf "$dir"
}

# nntplib HOST PORT: OVER of the whole group in one command; prints the
# seconds it took.
nntplib_over() {
  "$python" -W ignore - "$1" "$2" "$group" "$count" << 'EOF'
import nntplib, sys, time
host, port, group, count = sys.argv[1:5]
s = nntplib.NNTP(host, int(port), readermode=True)
_, n, first, last, _ = s.group(group)
start = time.monotonic()
_, lines = s.over((first, last))
seconds = time.monotonic() - start
s.quit()
assert len(lines) == int(count), (len(lines), count)
print(seconds)
EOF
}

results=()
report() {  # NAME ARTICLES SECONDS
  results+=("$(printf '  %-24s %9d %8.2f %12.0f' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)")")
}

echo "pulling from quorbeld ..."
t_suck=$(suck_pull 127.0.0.1 "$port")
report "suck <- quorbeld" "$count" "$t_suck"
t_lib=$(nntplib_pull 127.0.0.1 "$port")
report "nntplib <- quorbeld" "$nntplib_count" "$t_lib"
t_over=$(nntplib_over 127.0.0.1 "$port")
report "OVER (nntplib) quorbeld" "$count" "$t_over"

inn_note="inn2 not installed: no peer figures"
if [[ -x /usr/lib/news/bin/innd ]]; then
  echo "setting up a private inn2 with the same articles ..."
  # shellcheck source=bench/inn_peer.sh
  source "$here/inn_peer.sh"
  trap 'stop_inn_peer; stop_private_server' EXIT
  start_inn_peer "$work/inn" "$work/spool/$group" "$group"
  t_inn_suck=$(suck_pull 127.0.0.1 "$inn_port")
  report "suck <- inn2" "$count" "$t_inn_suck"
  t_inn_lib=$(nntplib_pull 127.0.0.1 "$inn_port")
  report "nntplib <- inn2" "$nntplib_count" "$t_inn_lib"
  t_inn_over=$(nntplib_over 127.0.0.1 "$inn_port")
  report "OVER (nntplib) inn2" "$count" "$t_inn_over"
  stop_inn_peer
  inn_note=$(printf 'quorbeld against inn2: suck %.2fx, nntplib %.2fx the articles per second' \
    "$(echo "$t_inn_suck / $t_suck" | bc -l)" "$(echo "$t_inn_lib / $t_lib" | bc -l)")
fi

printf 'articles: %d in one group, %.1f MB\n' "$count" \
  "$(du -sb "$work/spool/$group" | cut -f1 | awk '{print $1 / 1000000}')"
printf '  %-24s %9s %8s %12s\n' pull articles seconds articles/s
printf '%s\n' "${results[@]}"
echo "$inn_note"
