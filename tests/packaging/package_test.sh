#!/usr/bin/env bash
# The Debian package: made by cpack, with its library dependencies, free of
# lintian errors and warnings, and working when unpacked into a scratch
# root: help, and an import against a private server started as the user
# unit starts it.
#   package_test.sh BUILD_DIR VERSION SAMPLES_DIR
set -uo pipefail
build=$1 version=$2 samples=$3
source "$(dirname "$0")/test_lib.sh" package

(cd "$build" && cpack -G DEB -B "$tmp/pkg" >"$tmp/cpack.out" 2>&1) || {
    cat "$tmp/cpack.out"
    fail "cpack failed"
    exit 1
}
deb=$tmp/pkg/tarnvel_${version}_amd64.deb
[[ -f $deb ]] || { fail "no $deb"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libpcre2-8-0 libsqlite3-0 libssl3 libarchive13 zlib1g libsystemd0 libstdc++6; do
    [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
        fail "Depends lacks $library: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{ print $7 == "->" ? $6 " -> " $8 : $6 }')
for path in ./usr/lib/tarnvel/tarnvel ./usr/lib/tarnvel/quorbeld ./usr/lib/tarnvel/tarnvel-complete \
    ./usr/lib/tarnvel/tarnvel.dat ./etc/tarnvel/automation.ini ./etc/tarnvel/quorbel.ini \
    ./usr/share/man/man1/tarnvel.1.gz ./usr/share/man/man8/quorbeld.8.gz \
    ./usr/share/bash-completion/completions/tarnvel ./usr/share/doc/tarnvel/copyright \
    ./usr/share/doc/tarnvel/changelog.gz \
    ./usr/lib/systemd/user/quorbeld.socket ./usr/lib/systemd/user/quorbeld.service \
    ./lib/systemd/system/quorbeld.socket ./lib/systemd/system/quorbeld.service \
    "./usr/bin/tarnvel -> ../lib/tarnvel/tarnvel" "./usr/sbin/quorbeld -> ../lib/tarnvel/quorbeld" \
    "./usr/lib/tarnvel/automation.ini -> /etc/tarnvel/automation.ini"; do
    grep -qxF -- "$path" <<<"$contents" || fail "the package lacks $path"
done
! grep -qvE '^\./(usr|etc|lib)/' <<<"$contents" || fail "files outside /usr, /etc and /lib: $contents"
[[ $(dpkg-deb -I "$deb" conffiles) == $'/etc/tarnvel/automation.ini\n/etc/tarnvel/quorbel.ini' ]] ||
    fail "conffiles: $(dpkg-deb -I "$deb" conffiles)"

lintian --fail-on error,warning "$deb" >"$tmp/lintian.out" 2>&1 ||
    fail "lintian: $(grep -v 'root privileges' "$tmp/lintian.out")"

# Unpacked into a scratch root: /etc/tarnvel is the scratch's, so the
# links to it become copies, and the registration names a private socket.
root=$tmp/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
lib=$root/usr/lib/tarnvel
rm -f "$lib/quorbel.ini" "$lib/automation.ini"
cp "$root/etc/tarnvel/quorbel.ini" "$lib/quorbel.ini"
runtime=$tmp/run
printf '[Quorbel.App]\nSocket=%s/quorbel/quorbeld.sock\n' "$runtime" >"$lib/automation.ini"
tarnvel=$root/usr/bin/tarnvel

help=$("$tarnvel" help import | tr -d '\r')
grep -qx "Tarnvel Vr. $version" <<<"$help" || fail "help shows no banner: $help"
grep -q '^   Reads the files matching the file selections' <<<"$help" || fail "help text missing: $help"
[[ $("$tarnvel" --version) == "Tarnvel Vr. $version"$'\r' ]] || fail "--version: $("$tarnvel" --version)"
[[ $("$root/usr/sbin/quorbeld" --version) == "Quorbel news server quorbeld $version" ]] ||
    fail "quorbeld --version: $("$root/usr/sbin/quorbeld" --version)"
man -l "$root/usr/share/man/man1/tarnvel.1.gz" 2>/dev/null | grep -q 'tarnvel import' ||
    fail "the packaged tarnvel(1) does not render"
bash -c "source '$root/usr/share/bash-completion/completions/tarnvel' && complete -p tarnvel" \
    >/dev/null || fail "the packaged completion registers nothing"

# The server as the user unit starts it, on a socket the service manager
# would make (DirectoryMode=0700, SocketMode=0600), with a private store.
exec_start=$(sed -n 's/^ExecStart=//p' "$root/usr/lib/systemd/user/quorbeld.service")
read -r -a command <<<"${exec_start/#\/usr\/lib\/tarnvel/$lib}"
mkdir -p "$runtime/quorbel" && chmod 700 "$runtime" "$runtime/quorbel"
socket=$runtime/quorbel/quorbeld.sock
setsid systemd-socket-activate -l "$socket" "${command[@]}" --store "$tmp/store" \
    </dev/null >"$tmp/server.out" 2>&1 &
server_pid=$!
wait_for_socket "$socket"
chmod 600 "$socket"
imported=$("$tarnvel" import "$samples/sample.rnews" "$samples/sample.mbox" | tr -d '\r')
grep -qE '^# Imported/New: *[1-9]' <<<"$imported" || fail "import: $imported $(cat "$tmp/server.out")"
grep -q '^alt.test:' <<<"$("$tarnvel" groups | tr -d '\r')" || fail "groups after the import"
grep -q "^Quorbel news server quorbeld $version" <<<"$("$tarnvel" info)" || fail "info"
kill "$server_pid"
wait "$server_pid"
status=$?
server_pid=
((status == 0)) || fail "the server stopped with status $status: $(cat "$tmp/server.out")"

finish
