# Shared by the packaging tests (sourced with the test's name): failures are
# counted, and the scratch directory $tmp and a server the test started
# are removed on the way out, whatever ends the test.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d "/tmp/tarnvel-$1-XXXXXX")
server_pid=
stop_server() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    server_pid=
}
trap 'stop_server; rm -rf "$tmp"' EXIT

# Waits up to ten seconds for the socket file $1.
wait_for_socket() {
    local _
    for _ in $(seq 200); do [[ -S $1 ]] && return 0; sleep 0.05; done
    fail "no socket at $1"
}

# Starts quorbeld BIN_DIR/quorbeld in the foreground on store $1 and
# socket $2, in a session of its own, and waits until it listens.
start_server() {
    setsid "$bin/quorbeld" --foreground --store "$1" --socket "$2" \
        </dev/null >"$tmp/server.out" 2>&1 &
    server_pid=$!
    wait_for_socket "$2"
}

# Ends the test: status 1 after any failure.
finish() {
    if ((failures)); then
        echo "$failures failed"
        exit 1
    fi
    echo "all checks passed"
}
