#!/bin/sh
# The documents' examples of k5sim-control, run as they are written: every
# ```sh block that uses it is a script run as `k5sim -- sh -e SCRIPT`, with
# k5sim-control found on PATH. A document with no such block fails too, so
# that examples moved out of a ```sh block are not silently left unrun.
# Usage: doc_examples_test.sh K5SIM K5SIM-CONTROL-DIR DOCUMENT...
set -u
k5sim=$1
export PATH="$2:$PATH"
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

for document in "$@"; do
    rm -f "$work"/example.*
    # One file per block, named by the line its code starts on.
    awk -v out="$work/example" '
        /^```sh$/ { start = NR + 1; text = ""; inside = 1; next }
        inside && /^```$/ {
            if (text ~ /k5sim-control/) { file = out "." start; printf "%s", text > file; close(file) }
            inside = 0; next
        }
        inside { text = text $0 "\n" }
    ' "$document"
    found=no
    for example in "$work"/example.*; do
        [ -f "$example" ] || continue
        found=yes
        where="$document:${example##*.}"
        if output=$("$k5sim" -- sh -e "$example" 2>&1); then
            echo "ok: $where"
        else
            echo "FAIL: $where: exit $?"
            printf '%s\n' "$output" | sed 's/^/    /'
            failures=$((failures + 1))
        fi
    done
    if [ "$found" = no ]; then
        echo "FAIL: $document: no \`\`\`sh example uses k5sim-control"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ]
