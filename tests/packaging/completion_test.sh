#!/usr/bin/env bash
# The bash completion of tarnvel: registered for the command, words, options,
# topics and file names, and group names from a private server that answers,
# without a server being started when none does.
#   completion_test.sh COMPLETION_FILE BIN_DIR SAMPLES_DIR
set -uo pipefail
completion=$1 bin=$2 samples=$3
source "$(dirname "$0")/test_lib.sh" completion

# A program directory of our own, first on PATH; its registration would
# start a "server" that only leaves a mark.
prog=$tmp/prog
mkdir -p "$prog" "$tmp/files"
cp "$bin/tarnvel" "$bin/tarnvel-complete" "$bin/tarnvel.dat" "$prog/"
printf '#!/bin/sh\ntouch %s/started\nexit 1\n' "$tmp" > "$prog/start"
chmod +x "$prog/start"
printf '[Quorbel.App]\nSocket=%s/q.sock\nServer=start\n' "$tmp" > "$prog/automation.ini"
PATH=$prog:$PATH
touch "$tmp/files/a.mbox" "$tmp/files/a.rnews" "$tmp/files/b.txt"

[[ -r /usr/share/bash-completion/bash_completion ]] || fail "bash-completion is not installed"
source /usr/share/bash-completion/bash_completion
source "$completion"

spec=$(complete -p tarnvel) || fail "no completion registered for tarnvel"
[[ $spec == "complete -F _tarnvel tarnvel" ]] || fail "registered as: $spec"
function=${spec#complete -F }
function=${function%% *}

# Completes the last of the words as bash would; the candidates sorted, one a line.
candidates() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" tarnvel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect "WORDS..." -- CANDIDATES...
expect() {
    local words=() want=()
    while [[ $1 != -- ]]; do words+=("$1"); shift; done
    shift
    want=("$@")
    local got wanted
    got=$(candidates "${words[@]}")
    wanted=$( ((${#want[@]})) && printf '%s\n' "${want[@]}" | LC_ALL=C sort)
    [[ $got == "$wanted" ]] || fail "tarnvel ${words[*]:1}<Tab>: got [${got//$'\n'/ }], want [${wanted//$'\n'/ }]"
}

words=(--help --version credits delete export grep groups help import info locate scoretest scoreview type)
expect tarnvel "" -- "${words[@]}"
expect tarnvel gr -- grep groups
expect tarnvel --v -- --version
expect tarnvel help sc -- scoreview scoretest
expect tarnvel HELP a -- all
expect tarnvel --help i -- info import
expect tarnvel help info "" --
expect tarnvel grep -v -- -va -ve
expect tarnvel grep -i -- -i
expect tarnvel import - -- - -fa -go -ih -na -t -x
expect tarnvel import -t "$tmp/files/a" -- "$tmp/files/a.mbox" "$tmp/files/a.rnews"
expect tarnvel scoretest "$tmp/files/b" -- "$tmp/files/b.txt"
expect tarnvel scoretest "<" --
expect tarnvel locate "" --

# No server answers: no names, nothing printed, nothing started.
start=$SECONDS
out=$(candidates tarnvel groups "" 2>&1)
[[ -z $out ]] || fail "without a server: [$out]"
[[ ! -e $tmp/started ]] || fail "completion started a server"
((SECONDS - start <= 2)) || fail "completion waited $((SECONDS - start)) s without a server"

# A private server with the samples.
start_server "$tmp/store" "$tmp/q.sock"
tarnvel import "$samples/sample.rnews" "$samples/sample.mbox" >/dev/null || fail "import failed"

expect tarnvel groups "" -- alt.test de.comp.os.linux de.rec.fahrrad local.operators
expect tarnvel GROUPS de. -- de.comp.os.linux de.rec.fahrrad
expect tarnvel groups alt.test "" -- alt.test de.comp.os.linux de.rec.fahrrad local.operators
expect tarnvel type -1 al -- alt.test
expect tarnvel export -1 -- 
expect tarnvel grep -i linux de.c -- de.comp.os.linux
expect tarnvel grep -n de --
expect tarnvel scoreview a -- alt.test
expect tarnvel scoreview alt.test a --
expect tarnvel import -goalt.test,de.r -- -goalt.test,de.rec.fahrrad
expect tarnvel import -goa -- -goalt.test
[[ ! -e $tmp/started ]] || fail "a start command ran while the server answered"

# A server that takes the connection and never answers is given up quickly.
stop_server
rm -f "$tmp/q.sock"
python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1]); s.listen(4)
c = s.accept()
time.sleep(30)' "$tmp/q.sock" &
server_pid=$!
wait_for_socket "$tmp/q.sock"
start=$SECONDS
out=$(candidates tarnvel groups "" 2>&1)
[[ -z $out ]] || fail "with a silent server: [$out]"
((SECONDS - start <= 3)) || fail "completion waited $((SECONDS - start)) s for a silent server"

finish
