#!/bin/sh
# Usage: install_test.sh BUILD_DIR C_COMPILER [C_FLAGS [HARDENING_CHECK_OPTION...]]
# Installs the build into a temporary prefix, checks what lands there (the
# files, libvexlan's versioned name and links, the hardening of the shipped
# binaries), builds a small program against it once with pkg-config and once
# with the CMake package, checks that both record libvexlan's SONAME, and
# runs both inside the installed k5sim; the installed READMEs are the ones
# the --help texts name.
set -eu
build=$1
cc=$2
cflags=${3:-}
shift $(($# < 3 ? $# : 3))
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
soname=libvexlan.so.${version%%.*}

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name "libvexlan.so.$version")")
for f in "$libdir/libvexlan.so.$version" "$libdir/libJplenox_64.so" "$prefix/include/k5kit/vexlan.h" \
         "$prefix/include/k5kit/jplenox_sm2.h" "$prefix/bin/k5sim" "$libdir/pkgconfig/vexlan.pc" \
         "$libdir/pkgconfig/jplenox.pc" "$libdir/cmake/k5kit/k5kitConfig.cmake" \
         "$libdir/cmake/k5kit/k5kitConfigVersion.cmake" \
         "$prefix/lib/udev/rules.d/70-k5kit.rules" "$prefix/share/java/jplenox.jar" \
         "$libdir/k5sim/libk5sim_sgio.so" "$prefix/bin/k5sim-control" "$prefix/share/doc/k5kit/README.md"; do
    [ -f "$f" ] || { echo "not installed: $f" >&2; exit 1; }
done

# libvexlan.so -> libvexlan.so.1 -> libvexlan.so.1.0.0, whose SONAME is the
# middle name; libJplenox_64.so keeps its one plain name, which Java loads.
soname_of() { readelf -dW "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p'; }
link_is() {
    [ -L "$libdir/$1" ] && [ "$(readlink "$libdir/$1")" = "$2" ] ||
        { echo "$libdir/$1 is not a link to $2" >&2; exit 1; }
}
link_is libvexlan.so "$soname"
link_is "$soname" "libvexlan.so.$version"
[ "$(soname_of "$libdir/libvexlan.so.$version")" = "$soname" ] || { echo "libvexlan's SONAME is not $soname" >&2; exit 1; }
[ ! -L "$libdir/libJplenox_64.so" ] && [ "$(soname_of "$libdir/libJplenox_64.so")" = libJplenox_64.so ] &&
    [ -z "$(find "$libdir" -name 'libJplenox_64.so.*')" ] ||
    { echo "libJplenox_64.so is not one plain file of that SONAME" >&2; exit 1; }

"$here/check_hardening.sh" "$@" "$libdir/libvexlan.so.$version" "$libdir/libJplenox_64.so" "$prefix/bin/k5sim" \
    "$libdir/k5sim/libk5sim_sgio.so" "$prefix/bin/k5sim-control"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046,SC2086 # the flags are lists
"$cc" $cflags -o "$work/with_pkg_config" "$here/install_consumer/consumer.c" \
    $(pkg-config --cflags --libs vexlan jplenox) -Wl,-rpath,"$libdir"

cmake -S "$here/install_consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/consumer" >/dev/null

for module in vexlan jplenox; do
    [ "$(pkg-config --modversion $module)" = "$version" ] ||
        { echo "$module.pc gives version $(pkg-config --modversion $module), not $version" >&2; exit 1; }
done
for program in "$work/with_pkg_config" "$work/consumer/consumer"; do
    needed=$(readelf -dW "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
    for library in "$soname" libJplenox_64.so; do
        echo "$needed" | grep -qx "$library" || { echo "$program does not record $library:" $needed >&2; exit 1; }
    done
    "$prefix/bin/k5sim" -- "$program"
done

# The installed client reaches the installed k5sim's key.
listed=$("$prefix/bin/k5sim" -- "$prefix/bin/k5sim-control" list)
[ "$listed" = "0 key 0x3689 0x8762 /dev/hidraw0" ] || { echo "installed k5sim-control lists '$listed'" >&2; exit 1; }

# Both --help texts send the reader to an installed README.
for program in k5sim k5sim-control; do
    doc=$("$prefix/bin/$program" --help | tr '\n' ' ' | sed -n 's/.*installed as \(share\/[^ )]*\)).*/\1/p')
    [ -n "$doc" ] && [ -f "$prefix/$doc" ] || { echo "$program --help names no installed README ('$doc')" >&2; exit 1; }
done
