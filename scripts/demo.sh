#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds tarnvel and the stand-in server, and
# runs tarnvel against the server's default store: the server is started on
# the first call. The samples are imported (a second run finds them in the
# history and imports nothing new), then listed and searched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DTARNVEL_TESTS=OFF -DTARNVEL_BENCH=OFF
tarnvel=build/bin/tarnvel
run() {
  printf '\n$ tarnvel %s\n' "$*"
  "$tarnvel" "$@"
}
run help
run info
run import samples/sample.rnews samples/sample.mbox
run groups
run grep -i -n linux .
run locate sample.3@tarnvel.example
run type -1 '^alt\.test$'
