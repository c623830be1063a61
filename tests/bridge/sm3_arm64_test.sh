#!/bin/sh
# Usage: sm3_arm64_test.sh SUB_SM2_DIR EXAMPLES_SOURCE OUT
# Builds the module's SM3 for arm64, where its portable message expansion is
# the only one, and runs it under qemu on the standard's examples. Exits 77
# (skipped) when the cross compiler or qemu is missing.
set -eu
sources=$1
examples=$2
out=$3
cxx=aarch64-linux-gnu-g++
qemu=$(command -v qemu-aarch64-static || command -v qemu-aarch64 || true)
if ! command -v "$cxx" >/dev/null; then
    echo "skipped: no $cxx (Debian package g++-aarch64-linux-gnu)"
    exit 77
fi
if [ -z "$qemu" ]; then
    echo "skipped: no qemu-aarch64-static or qemu-aarch64 (Debian package qemu-user-static)"
    exit 77
fi
# Static, so qemu needs no arm64 libraries at run time.
"$cxx" -std=c++20 -O2 -Wall -Wextra -Werror -static -I"$sources" "$sources/sm3.cpp" "$examples" -o "$out"
"$qemu" "$out"
