#!/bin/sh
# Usage: check_hardening.sh [--no-fortify] [--foreign ARCHIVE]... ELF_FILE...
# Fails unless every file was built hardened, as its program headers, dynamic
# section and code show:
#   - full RELRO: a GNU_RELRO segment and BIND_NOW (FLAGS BIND_NOW or FLAGS_1 NOW);
#   - a GNU_STACK segment that is not executable;
#   - an executable (one with an interpreter) is position-independent (type DYN, FLAGS_1 PIE);
#   - the stack protector: some function of the kit's own calls __stack_chk_fail;
#   - on x86-64, indirect-branch tracking: every function a library exports,
#     and an executable's main, starts with endbr64;
#   - unless --no-fortify: some function of the kit's own, in one of the
#     files, calls a checked glibc function (__*_chk), which only
#     _FORTIFY_SOURCE makes the compiler emit, and only where it cannot
#     prove the call safe, so not necessarily in every file.
# Functions defined in a --foreign archive (a third party's code linked in)
# are not the kit's own. The CET property note is not asked for: a linker
# writes it only when every object carries it, and the C library's start
# files (crti.o) on Debian 12 carry none.
set -eu
fortify=yes
foreign=
while [ $# -gt 0 ]; do
    case $1 in
        --no-fortify) fortify=no; shift ;;
        --foreign) foreign="$foreign $2"; shift 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--no-fortify] [--foreign ARCHIVE]... ELF_FILE..." >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/foreign"
for archive in $foreign; do
    nm --defined-only "$archive" | awk 'NF == 3 && $2 ~ /^[TtWw]$/ {print $3}' >>"$work/foreign"
done

failures=0
fail() {
    echo "$1: $2" >&2
    failures=$((failures + 1))
}

# own_callers DISASSEMBLY PATTERN: the kit's own functions that call a
# function whose PLT entry matches PATTERN (clones like f.cold count as f).
own_callers() {
    awk -v pattern="$2" '
        FILENAME == ARGV[1] { foreign[$1] = 1; next }
        /^[0-9a-f]+ <.*>:$/ { name = substr($2, 2, length($2) - 3); sub(/\..*/, "", name); next }
        $0 ~ "call.*<" pattern "@plt>" && !(name in foreign) { print name }' "$work/foreign" "$1" | sort -u
}

any_fortified=no
for file in "$@"; do
    readelf -hW "$file" >"$work/header"
    readelf -lW "$file" >"$work/segments"
    readelf -dW "$file" >"$work/dynamic"
    objdump -d --no-show-raw-insn "$file" >"$work/code"

    grep -q '^ *GNU_RELRO ' "$work/segments" || fail "$file" "no GNU_RELRO segment (link with -z relro)"
    grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' "$work/dynamic" || fail "$file" "not bound now (link with -z now)"
    stack=$(awk '$1 == "GNU_STACK" {print $7}' "$work/segments")
    case $stack in
        "") fail "$file" "no GNU_STACK segment: the stack is executable (link with -z noexecstack)" ;;
        *E*) fail "$file" "GNU_STACK is executable ($stack)" ;;
    esac

    executable=no
    grep -q '^ *INTERP ' "$work/segments" && executable=yes
    if [ $executable = yes ]; then
        grep -q 'Type: *DYN' "$work/header" && grep -Eq '\(FLAGS_1\).* PIE' "$work/dynamic" ||
            fail "$file" "executable is not position-independent (PIE)"
    fi

    [ -n "$(own_callers "$work/code" __stack_chk_fail)" ] ||
        fail "$file" "no function of its own calls __stack_chk_fail (build with -fstack-protector-strong)"
    [ -n "$(own_callers "$work/code" '__[a-z]*_chk')" ] && any_fortified=yes

    if grep -q 'Machine: *Advanced Micro Devices X86-64' "$work/header"; then
        if [ $executable = yes ]; then
            nm --defined-only "$file" | awk '$3 == "main" {print $1}' >"$work/entries"
        else
            nm -D --defined-only "$file" | awk '$2 ~ /^[TW]$/ {sub(/@.*/, "", $3); print $1, $3}' |
                awk 'FILENAME == ARGV[1] { foreign[$1] = 1; next } !($2 in foreign) {print $1}' "$work/foreign" - >"$work/entries"
        fi
        [ -s "$work/entries" ] || fail "$file" "no function to check for endbr64 (a stripped executable?)"
        # The first instruction at each entry address.
        missing=$(awk '
            FILENAME == ARGV[1] { entry[$1] = 1; next }
            /^[0-9a-f]+ <.*>:$/ { address = $1; first = 1; next }
            first && /^ *[0-9a-f]+:/ { if (address in entry && $0 !~ /endbr64/) print address; first = 0 }' \
            "$work/entries" "$work/code" | wc -l)
        [ "$missing" -eq 0 ] || fail "$file" "$missing functions do not start with endbr64 (build with -fcf-protection)"
    fi
done

if [ $fortify = yes ] && [ $any_fortified = no ]; then
    fail "$*" "no function of the kit's own calls a __*_chk function (build with -D_FORTIFY_SOURCE=2)"
fi
[ $failures -eq 0 ] || exit 1
echo "$# files hardened: full RELRO, no executable stack, PIE, stack protector$(
    [ $fortify = yes ] && printf ', fortified')"
