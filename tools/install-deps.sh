#!/bin/sh
# Installs the Debian 12 packages the kit builds and tests with, if any is missing.
set -eu
packages="build-essential cmake pkg-config libhidapi-dev libudev-dev libfuse3-dev fuse3 libssl-dev
libcrypto++-dev libgtest-dev libgmock-dev libbenchmark-dev binutils openjdk-17-jdk-headless junit5"
# `install-deps.sh fuzz`: clang and its libFuzzer and sanitizer runtimes too.
[ "${1:-}" = fuzz ] && packages="$packages clang libclang-rt-14-dev"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
else
    echo "Missing packages:$missing" >&2
    echo "Install them with: sudo apt-get install -y$missing" >&2
    exit 1
fi
