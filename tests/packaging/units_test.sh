#!/usr/bin/env bash
# The systemd units as `cmake --install` lays them out: the service
# manager's own checker finds nothing to say about them, they name the
# installed server, and the user socket is where Socket=default looks.
#   units_test.sh BUILD_DIR
set -uo pipefail
build=$1
source "$(dirname "$0")/test_lib.sh" units
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

# verify KIND DIR: the checker's findings, man pages of Documentation=
# looked up in the installed ones.
verify() {
    local kind=$1 dir=$2 said
    mkdir -p "$tmp/runtime" && chmod 700 "$tmp/runtime"
    said=$(cd "$dir" && MANPATH=$prefix/share/man XDG_RUNTIME_DIR=$tmp/runtime \
        systemd-analyze $kind verify ./quorbeld.socket ./quorbeld.service 2>&1)
    local status=$?
    ((status == 0)) || fail "systemd-analyze $kind verify exits $status"
    [[ -z $said ]] || fail "systemd-analyze $kind verify says: $said"
}
verify --user "$prefix/lib/systemd/user"
verify --system "$prefix/lib/systemd/system"

for kind in user system; do
    service=$prefix/lib/systemd/$kind/quorbeld.service
    grep -qx "ExecStart=$prefix/lib/tarnvel/quorbeld --foreground.*" "$service" ||
        fail "$kind service does not start the installed server: $(grep ExecStart "$service")"
    grep -qx "Type=notify" "$service" || fail "$kind service does not wait for readiness"
done
# %t is /run/user/<uid> for a user's manager, as for the default socket.
grep -qx 'ListenStream=%t/quorbel/quorbeld.sock' "$prefix/lib/systemd/user/quorbeld.socket" ||
    fail "the user socket is not the default socket"
grep -qx 'SocketMode=0600' "$prefix/lib/systemd/user/quorbeld.socket" ||
    fail "the user socket is not private"
grep -q '^User=quorbel$' "$prefix/lib/systemd/system/quorbeld.service" ||
    fail "the system service does not run as quorbel"
# The installed registration leaves the start to the service manager.
grep -qx 'Socket=default' "$prefix/lib/tarnvel/automation.ini" || fail "registration lacks Socket=default"
! grep -qi '^Server' "$prefix/lib/tarnvel/automation.ini" || fail "registration starts a server"

finish
