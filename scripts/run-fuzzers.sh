#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a few seconds, starting from its seed corpora: the
# ones the build made (BUILD/fuzz-seeds/<target>/) and the checked-in ones (fuzz/corpus/<target>/).
# New inputs go to a scratch folder, not the repository. For each target it prints the coverage
# and corpus size at the start and at the end, so that a target that never gets past its seeds
# shows.
set -euo pipefail
build=$1
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
# "cov: N" and "corp: N/SIZE" of the fuzzer's INITED or DONE line.
stat() { grep -E "^#[0-9]+[[:space:]]+$1 " "$2" | tail -n 1 | sed -E 's/.*cov: ([0-9]+).*corp: ([0-9]+)\/([^ ]+).*/cov \1, corpus \2 (\3)/'; }
for fuzzer in "$build"/bin/*_fuzz; do
    name=$(basename "$fuzzer")
    work=$(mktemp -d)
    seeds=()
    for dir in "$build/fuzz-seeds/$name" "$root/fuzz/corpus/$name"; do
        [ -d "$dir" ] && seeds+=("$dir")
    done
    count=0
    for dir in "${seeds[@]}"; do count=$((count + $(find "$dir" -type f | wc -l))); done
    echo "fuzz: $name for ${seconds}s from $count seeds"
    log="$work.log"
    mkdir -p "$build/fuzz-artifacts"
    if ! "$fuzzer" -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$build/fuzz-artifacts/$name-" \
        "$work" "${seeds[@]}" > "$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz: $name failed"
        exit 1
    fi
    start=$(stat INITED "$log")
    end=$(stat DONE "$log")
    runs=$(grep -oE 'Done [0-9]+ runs' "$log" | tail -n 1)
    echo "fuzz: $name start: ${start:-?}; end: ${end:-?}; ${runs:-no runs}; $(find "$work" -type f | wc -l) new inputs"
    if [ "$count" -eq 0 ]; then
        echo "fuzz: $name has no seeds"
    fi
    rm -rf "$work" "$log"
done
