#!/bin/sh
# Installs the Debian 12 packages the kit builds and tests with, if any is missing.
set -eu
packages="build-essential cmake pkg-config libhidapi-dev libudev-dev libfuse3-dev fuse3 libssl-dev
libcrypto++-dev libgtest-dev libgmock-dev libbenchmark-dev binutils openjdk-17-jdk-headless junit5"
# `install-deps.sh fuzz`: clang and its libFuzzer and sanitizer runtimes too.
[ "${1:-}" = fuzz ] && packages="$packages clang libclang-rt-14-dev"
# Wanted where Debian offers them (an x86-64 machine), never required: the
# arm64 build of SM3 and the emulator that runs it; their test skips without.
optional="g++-aarch64-linux-gnu qemu-user-static"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
offered() { apt-cache show "$1" >/dev/null 2>&1; }
is_root() { [ "$(id -u)" -eq 0 ]; }

missing=""
for p in $packages; do
    installed "$p" || missing="$missing $p"
done
# A root run that installs anyway reads fresh lists first. Otherwise the
# lists at hand decide what is offered, so a machine that offers no optional
# package does not update its lists at every run.
updated=""
if [ -n "$missing" ] && is_root; then
    apt-get update -qq
    updated=yes
fi
wanted=""
for p in $optional; do
    installed "$p" || ! offered "$p" || wanted="$wanted $p"
done
[ -z "$missing$wanted" ] && exit 0
if is_root; then
    [ -n "$updated" ] || apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing $wanted
elif [ -n "$missing" ]; then
    echo "Missing packages:$missing" >&2
    echo "Install them with: sudo apt-get install -y$missing$wanted" >&2
    exit 1
else
    echo "Optional packages not installed:$wanted (the arm64 SM3 test skips without them)" >&2
fi
