#!/bin/sh
# Usage: run.sh BUILD_DIR SECONDS
# Runs every fuzzer for SECONDS over its seed corpus. New inputs go to
# BUILD_DIR/corpus/<target>, so the seeds in the repository stay as they
# are; a finding leaves its input in BUILD_DIR/artifacts and fails the run.
set -eu
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/artifacts"
for seeds in "$here"/corpus/*/; do
    name=$(basename "$seeds")
    log=$build/$name.log
    mkdir -p "$build/corpus/$name"
    if ! "$build/fuzz/$name" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$build/artifacts/$name-" "$build/corpus/$name" "$seeds" >"$log" 2>&1; then
        tail -40 "$log"
        echo "$name: finding, its input is in $build/artifacts" >&2
        exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$name: $runs runs in $seconds s, $(ls "$build/corpus/$name" | wc -l) inputs in its corpus"
done
