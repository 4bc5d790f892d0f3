#!/usr/bin/env bash
# Times `hearthkit pack` against `zip -r -q` on the same folder: 2,000 files of 30 KB of text,
# both compressing. Prints the best of a few runs of each and their ratio.
# Usage: scripts/bench-pack.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
hearthkit="$build/bin/hearthkit"
command -v zip >/dev/null || { echo "bench-pack: zip is missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -x "$hearthkit" ] || { echo "bench-pack: $hearthkit is missing (build first)" >&2; exit 1; }
hearthkit=$(realpath "$hearthkit")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Text of random words: it compresses to about half, as scripts and tables do.
awk -v root="$work/Bench" 'BEGIN {
    srand(7)
    for (w = 0; w < 5000; w++) {
        n = 2 + int(rand() * 8); word = ""
        for (c = 0; c < n; c++) word = word substr("abcdefghijklmnopqrstuvwxyz", 1 + int(rand() * 26), 1)
        words[w] = word
    }
    for (i = 0; i < 2000; i++) {
        folder = sprintf("%s/d%02d", root, i % 40)
        if (i < 40) system("mkdir -p " folder)
        text = ""
        while (length(text) < 30 * 1024) text = text words[int(rand() * 5000)] (rand() < 0.9 ? " " : "\n")
        file = sprintf("%s/f%04d.txt", folder, i)
        printf "%s", substr(text, 1, 30 * 1024) > file
        close(file)
    }
}'

best() { sort -g | head -1; }
seconds() { # runs "$@" once, prints its wall time in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; echo "bench-pack: $* failed" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
zip_times=() pack_times=()
cd "$work"
for _ in $(seq "$runs"); do
    rm -f out.zip out.bundle
    zip_times+=("$(seconds zip -r -q out.zip Bench)")
    pack_times+=("$(seconds "$hearthkit" pack Bench out.bundle)")
done
zip_best=$(printf '%s\n' "${zip_times[@]}" | best)
pack_best=$(printf '%s\n' "${pack_times[@]}" | best)
printf 'zip -r -q:      %.3f s (%s bytes)\n' "$zip_best" "$(stat -c %s out.zip)"
printf 'hearthkit pack: %.3f s (%s bytes)\n' "$pack_best" "$(stat -c %s out.bundle)"
awk -v p="$pack_best" -v z="$zip_best" 'BEGIN { printf "ratio pack/zip: %.2f\n", p / z }'
