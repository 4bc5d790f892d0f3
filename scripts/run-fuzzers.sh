#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a few seconds, starting from its seed corpus
# (fuzz/corpus/<target>/ when present); new inputs go to a scratch folder, not the repository.
set -euo pipefail
build=$1
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
for fuzzer in "$build"/bin/*_fuzz; do
    name=$(basename "$fuzzer")
    work=$(mktemp -d)
    seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    echo "fuzz: $name for ${seconds}s"
    log="$work.log"
    mkdir -p "$build/fuzz-artifacts"
    if ! "$fuzzer" -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$build/fuzz-artifacts/$name-" \
        "$work" "${seeds[@]}" > "$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz: $name failed"
        exit 1
    fi
    tail -n 1 "$log"
    rm -rf "$work" "$log"
done
