#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the examples need.
# Safe to run again: it only calls apt when something is missing.
set -euo pipefail
# zlib1g-dev and libarchive-dev unpack compressed imports; the compressors
# make the tests' fixtures, and script (bsdutils) runs the import under a
# terminal. libsystemd-dev gives quorbeld the sockets a service manager
# hands it; systemd brings systemd-socket-activate and systemd-analyze for
# the tests of that and of the units. The package is made by cpack, which
# needs dpkg-dev (dpkg-shlibdeps) and file; its tests render the manual
# pages (man-db, groff-base, col from bsdextrautils), complete with
# bash-completion and check the package with lintian. libcrypt-dev: the
# news service checks password hashes with crypt(3); python3 (nntplib) and
# suck (suck, rpost) are real news clients its tests use.
packages=(build-essential cmake pkg-config libpcre2-dev libsqlite3-dev libssl-dev libmsgpack-cxx-dev
          zlib1g-dev libarchive-dev libsystemd-dev libcrypt-dev googletest libgtest-dev libgmock-dev
          python3 gzip bzip2 xz-utils zstd ncompress bsdutils systemd
          dpkg-dev file man-db groff-base bsdextrautils bash-completion lintian suck)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The group-order tests need a locale whose collation differs from byte order.
if ! locale -a 2>/dev/null | grep -qix 'en_US.utf8'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i en_US -c -f UTF-8 en_US.UTF-8 || true
fi
