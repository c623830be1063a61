#!/bin/sh
# Usage: install-deps.sh [SET]
# Installs the Debian 12 packages a build of the kit needs, if any is missing.
#   vexlan     libvexlan alone (the vexlan-only preset)
#   libraries  vexlan's and OpenSSL and a JDK: both libraries and jplenox.jar
#              (the libraries preset)
#   all        the libraries' and FUSE 3, Crypto++, GoogleTest, Google Benchmark,
#              JUnit 5: the emulated key, the tests, the benchmarks and the demo
#              (the default, what `make test` installs)
#   fuzz       the libraries' and clang with its libFuzzer and sanitizer runtimes
set -eu
vexlan="build-essential cmake pkg-config libhidapi-dev libudev-dev"
libraries="$vexlan libssl-dev openjdk-17-jdk-headless"
all="$libraries libfuse3-dev fuse3 libcrypto++-dev libgtest-dev libgmock-dev libbenchmark-dev binutils junit5"
fuzz="$libraries clang libclang-rt-14-dev"
# Wanted for the tests where Debian offers them (an x86-64 machine), never
# required: the arm64 build of SM3 and the emulator that runs it; their test
# skips without.
optional=""
case ${1:-all} in
    vexlan) packages=$vexlan ;;
    libraries) packages=$libraries ;;
    all) packages=$all optional="g++-aarch64-linux-gnu qemu-user-static" ;;
    fuzz) packages=$fuzz ;;
    *) echo "usage: $0 [vexlan|libraries|all|fuzz]" >&2; exit 2 ;;
esac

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
    [ -z "$missing" ] || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
    # On their own, so that one that does not install (a post-install step
    # that fails in a container, say) costs only the test that wants it.
    [ -z "$wanted" ] || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $wanted ||
        echo "Optional packages not installed:$wanted (the arm64 SM3 test skips without them)" >&2
elif [ -n "$missing" ]; then
    echo "Missing packages:$missing" >&2
    echo "Install them with: sudo apt-get install -y$missing$wanted" >&2
    exit 1
else
    echo "Optional packages not installed:$wanted (the arm64 SM3 test skips without them)" >&2
fi
