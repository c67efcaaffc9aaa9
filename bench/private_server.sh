# Sourced by the bench scripts: checks for what they need, a work directory,
# a private quorbeld on a store of its own, and a program directory with a
# copy of tarnvel (it finds its files beside itself) whose registration
# names that server's socket only, so a failed server is reported rather
# than started again out of the script's reach. Everything is stopped and
# removed when the script exits.
#
#   start_private_server BUILD_DIR NAME   sets: work, prog, socket, server_pid
#
# QUORBELD_ARGS sets the server options; unset it is none, as the default
# registration starts the server ("--pin" keeps the server and its clients
# on one CPU).

# require_built BUILD_DIR FILE...: each FILE is in BUILD_DIR; require_tools
# TOOL...: each TOOL can be run. Both end the script with what is missing.
require_built() {
  local build=$1 file
  shift
  for file in "$@"; do
    [[ -e $build/$file ]] || { echo "missing $build/$file" >&2; exit 1; }
  done
}
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "missing $tool" >&2; exit 1; }
  done
}

start_private_server() {
  local build=$1 name=$2
  work=$(mktemp -d "/tmp/$name.XXXXXX")
  server_pid=
  trap stop_private_server EXIT
  prog=$work/prog
  socket=$work/quorbeld.sock
  mkdir -p "$prog"
  cp "$build/bin/tarnvel" "$prog/"
  if [[ -e $build/bin/tarnvel.dat ]]; then cp "$build/bin/tarnvel.dat" "$prog/"; fi
  printf '[Quorbel.App]\nSocket=%s\n' "$socket" > "$prog/automation.ini"
  run_private_server "$build"
}

# restart_private_server_empty BUILD_DIR: the same server on a new, empty store.
restart_private_server_empty() {
  kill "$server_pid" 2> /dev/null || true
  wait "$server_pid" 2> /dev/null || true
  rm -rf "$work/store"
  run_private_server "$1"
}

# The server's peak resident memory so far, in kilobytes.
private_server_peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$server_pid/status"; }

run_private_server() {
  local build=$1
  # shellcheck disable=SC2086 # QUORBELD_ARGS: extra server options, split at blanks
  setsid "$build/bin/quorbeld" --store "$work/store" --socket "$socket" --foreground ${QUORBELD_ARGS-} \
    < /dev/null > "$work/quorbeld.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    [[ -S $socket ]] && return 0
    kill -0 "$server_pid" 2> /dev/null || { cat "$work/quorbeld.out" >&2; exit 1; }
    sleep 0.1
  done
  echo "quorbeld did not start" >&2
  exit 1
}

stop_private_server() {
  if [[ -n ${server_pid:-} ]]; then
    kill "$server_pid" 2> /dev/null || true
    wait "$server_pid" 2> /dev/null || true
  fi
  if [[ -n ${work:-} ]]; then rm -rf "$work"; fi
}
