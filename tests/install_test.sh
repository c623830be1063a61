#!/bin/sh
# Usage: install_test.sh BUILD_DIR C_COMPILER [C_FLAGS]
# Installs the build into a temporary prefix, checks what lands there, builds
# a small program against it once with pkg-config and once with the CMake
# package, and runs both inside the installed k5sim.
set -eu
build=$1
cc=$2
cflags=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libvexlan.so)")
for f in "$libdir/libvexlan.so" "$libdir/libJplenox_64.so" "$prefix/include/k5kit/vexlan.h" \
         "$prefix/include/k5kit/jplenox_sm2.h" "$prefix/bin/k5sim" "$libdir/pkgconfig/vexlan.pc" \
         "$libdir/pkgconfig/jplenox.pc" "$libdir/cmake/k5kit/k5kitConfig.cmake" \
         "$prefix/lib/udev/rules.d/70-k5kit.rules" "$prefix/share/java/jplenox.jar" \
         "$libdir/k5sim/libk5sim_sgio.so" "$prefix/bin/k5sim-control"; do
    [ -f "$f" ] || { echo "not installed: $f" >&2; exit 1; }
done

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046,SC2086 # the flags are lists
"$cc" $cflags -o "$work/with_pkg_config" "$here/install_consumer/consumer.c" \
    $(pkg-config --cflags --libs vexlan jplenox) -Wl,-rpath,"$libdir"

cmake -S "$here/install_consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/consumer" >/dev/null

for program in "$work/with_pkg_config" "$work/consumer/consumer"; do
    "$prefix/bin/k5sim" -- "$program"
done

# The installed client reaches the installed k5sim's key.
listed=$("$prefix/bin/k5sim" -- "$prefix/bin/k5sim-control" list)
[ "$listed" = "0 key 0x3689 0x8762 /dev/hidraw0" ] || { echo "installed k5sim-control lists '$listed'" >&2; exit 1; }
