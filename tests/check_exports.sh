#!/bin/sh
# Usage: check_exports.sh LIBRARY EXPECTED_LIST
# Fails when the library's dynamic symbol table differs from the list.
set -eu
lib=$1
expected=$2
actual=$(mktemp)
wanted=$(mktemp)
trap 'rm -f "$actual" "$wanted"' EXIT
nm -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u >"$actual"
grep -v '^#' "$expected" | sed '/^$/d' | sort -u >"$wanted"
if ! diff -u "$wanted" "$actual"; then
    echo "exported symbols of $lib differ from $expected (- expected, + actual)" >&2
    exit 1
fi
echo "$(wc -l <"$actual") exports match"
