# Sourced by nntp_bench.sh: a private Debian inn2 holding the same articles,
# for the same clients to pull from. Everything lives in one directory
# (owned by the news user, as INN wants): its own inn.conf (INNCONF), active
# file, history and spool; innd takes the articles from rnews over its local
# socket, and nnrpd serves readers as a daemon on a free loopback port. No
# system service is used or left running; stop_inn_peer ends both and the
# directory goes with the bench's work directory.
#
#   start_inn_peer DIR SPOOL_DIR GROUP   sets: inn_port
#
# SPOOL_DIR holds the articles as files 1..N (CR LF line ends).

inn_bin=/usr/lib/news/bin

start_inn_peer() {
  local dir=$1 spool=$2 group=$3
  inn_dir=$dir
  mkdir -p "$dir"/{etc,db,spool,run,log,tmp,overview,incoming,outgoing,articles,archive,http}
  # The news user must reach its directory (the work directory is private).
  chmod o+x "$(dirname "$dir")"
  cp -r /etc/news/. "$dir/etc/"
  inn_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  local innd_port
  innd_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

  # Debian's inn.conf with every path in the private directory.
  sed -e "s|^pathetc:.*|pathetc: $dir/etc|" -e "s|^pathdb:.*|pathdb: $dir/db|" \
    -e "s|^pathspool:.*|pathspool: $dir/spool|" -e "s|^pathrun:.*|pathrun: $dir/run|" \
    -e "s|^pathlog:.*|pathlog: $dir/log|" -e "s|^pathtmp:.*|pathtmp: $dir/tmp|" \
    -e "s|^pathoverview:.*|pathoverview: $dir/overview|" \
    -e "s|^pathincoming:.*|pathincoming: $dir/incoming|" \
    -e "s|^pathoutgoing:.*|pathoutgoing: $dir/outgoing|" \
    -e "s|^patharticles:.*|patharticles: $dir/articles|" \
    -e "s|^patharchive:.*|patharchive: $dir/archive|" -e "s|^pathhttp:.*|pathhttp: $dir/http|" \
    -e "s|^pathfilter:.*|pathfilter: $dir/etc/filter|" \
    -e "s|^port:.*|port: $innd_port|" -e "s|^#*domain:.*|domain: example.invalid|" \
    -e "s|^artcutoff:.*|artcutoff: 0|" -e "s|^doinnwatch:.*|doinnwatch: false|" \
    /etc/news/inn.conf > "$dir/etc/inn.conf"
  printf 'bindaddress: 127.0.0.1\n' >> "$dir/etc/inn.conf"
  printf 'peer ME {\n  hostname: "localhost, 127.0.0.1"\n}\n' > "$dir/etc/incoming.conf"
  printf 'ME:*::\n' > "$dir/etc/newsfeeds"
  printf '%s 0000000000 0000000001 y\n' "$group" > "$dir/db/active"
  for special in control control.cancel junk; do
    printf '%s 0000000000 0000000001 n\n' "$special" >> "$dir/db/active"
  done
  : > "$dir/db/active.times"
  : > "$dir/db/newsgroups"
  : > "$dir/db/history"
  chown -R news:news "$dir"
  export INNCONF=$dir/etc/inn.conf
  runuser -u news -- "$inn_bin/makedbz" -i -o > /dev/null

  runuser -u news -- "$inn_bin/innd" -f > "$dir/log/innd.out" 2>&1 &
  inn_innd_pid=$!
  for _ in $(seq 100); do
    [[ -S $dir/run/nntpin ]] && break
    sleep 0.1
  done

  # The same articles as an rnews batch with INN's own LF line ends.
  python3 - "$spool" "$dir/batch" << 'EOF'
import os, sys
spool, out = sys.argv[1:3]
with open(out, "wb") as batch:
    for n in sorted((int(name) for name in os.listdir(spool))):
        text = open(os.path.join(spool, str(n)), "rb").read().replace(b"\r\n", b"\n")
        batch.write(b"#! rnews %d\n" % len(text) + text)
EOF
  chown news:news "$dir/batch"
  runuser -u news -- "$inn_bin/rnews" -N < "$dir/batch"
  runuser -u news -- "$inn_bin/ctlinnd" -s flush '' || true

  runuser -u news -- "$inn_bin/nnrpd" -D -f -b 127.0.0.1 -p "$inn_port" > "$dir/log/nnrpd.out" 2>&1 &
  inn_nnrpd_pid=$!
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $inn_port)).close()" 2> /dev/null && break
    sleep 0.1
  done
}

stop_inn_peer() {
  if [[ -n ${inn_nnrpd_pid:-} ]]; then
    kill "$inn_nnrpd_pid" 2> /dev/null || true
    wait "$inn_nnrpd_pid" 2> /dev/null || true
  fi
  if [[ -n ${inn_innd_pid:-} ]]; then
    runuser -u news -- "$inn_bin/ctlinnd" -s shutdown bench > /dev/null 2>&1 || true
    kill "$inn_innd_pid" 2> /dev/null || true
    wait "$inn_innd_pid" 2> /dev/null || true
  fi
  inn_nnrpd_pid=
  inn_innd_pid=
  unset INNCONF
}
