#!/usr/bin/env bash
# The hot update against the standard tools, on the same inputs in the same run:
#   download of a 256 MB pack from nginx on loopback   vs  curl -s -o FILE
#   the MD5 check of that pack                          vs  md5sum
#   unpacking a 2,000-entry pack into an empty folder   vs  unzip -o -q
# The download runs the two clients interleaved, round by round, each pinned to the same core
# with nginx pinned to another, and pairs the ratios by round (target: the median ratio at
# least 0.9 times curl's throughput). The MD5 check and the unpacking print the best of the runs
# (targets: MD5 at least 0.9 times md5sum's throughput, unpacking at most 1.2 times unzip's
# time; the install syncs each entry to disk, unzip does not).
# nginx runs from a temporary prefix on a free loopback port, never as the system service.
# Usage: scripts/bench-update.sh [BUILD_DIR] [RUNS] [CLIENT_CORE] [SERVER_CORE]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
client_core=${3:-2}
server_core=${4:-3}
bench="$build/bin/bench_update"
PATH="$PATH:/usr/sbin:/sbin"
for tool in nginx curl md5sum unzip zip taskset; do
    command -v "$tool" >/dev/null || { echo "bench-update: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$bench" ] || { echo "bench-update: $bench is missing (build first)" >&2; exit 1; }
bench=$(realpath "$bench")

work=$(mktemp -d)
nginx_pid=
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/tmp"
head -c $((256 * 1024 * 1024)) /dev/urandom > "$work/www/pack.bin"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null ||
       echo $((20000 + RANDOM % 20000)))
cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
    access_log off;
    sendfile on;
    default_type application/octet-stream;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
taskset -c "$server_core" nginx -p "$work" -e "$work/error.log" -c "$work/nginx.conf" &
nginx_pid=$!
url="http://127.0.0.1:$port/pack.bin"
for _ in $(seq 100); do
    curl -s -o /dev/null "$url" --max-time 1 -r 0-0 && break
    sleep 0.05
done

# 2,000 files of text, 4 KB to 12 KB each, in 40 folders, zipped by zip.
awk -v root="$work/unpack-src" 'BEGIN {
    srand(11)
    for (i = 0; i < 2000; i++) {
        folder = sprintf("%s/d%02d", root, i % 40)
        if (i < 40) system("mkdir -p " folder)
        n = 4096 + int(rand() * 8192); text = ""
        while (length(text) < n) text = text sprintf("line %d of file %d: %x\n", length(text), i, rand() * 1e9)
        file = sprintf("%s/f%04d.txt", folder, i)
        printf "%s", text > file
        close(file)
    }
}'
(cd "$work/unpack-src" && zip -r -q "$work/unpack.zip" .)

best() { sort -g | head -1; }
seconds() { # runs "$@" once, prints its wall time in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; echo "bench-update: $* failed" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
unzip_once() { rm -rf "$work/unzip-out" && mkdir "$work/unzip-out" && unzip -o -q "$work/unpack.zip" -d "$work/unzip-out"; }
pin() { taskset -c "$client_core" "$@"; }
md5_times=() unzip_times=() ratios=()
export HK_BENCH_PACK_URL="$url" HK_BENCH_PACK_FILE="$work/www/pack.bin" HK_BENCH_UNPACK_ZIP="$work/unpack.zip"
ours() { # real time in seconds of one run of one benchmark
    pin "$bench" --benchmark_filter="^$1/" --benchmark_format=csv > "$work/bench.csv" 2>"$work/bench.err" ||
        { cat "$work/bench.err" >&2; exit 1; }
    grep -q ',"' "$work/bench.csv" && { grep ',"' "$work/bench.csv" >&2; echo "bench-update: $1 was skipped" >&2; exit 1; }
    awk -F, -v name="\"$1/iterations:1/real_time\"" '$1 == name { t = $3; u = $5; print (u == "ms" ? t / 1e3 : (u == "us" ? t / 1e6 : (u == "ns" ? t / 1e9 : t))) }' \
        "$work/bench.csv"
}
echo "round  curl s   Downloader s  ratio"
for round in $(seq "$runs"); do
    rm -f "$work/curl.out"
    c=$(seconds pin curl -s -o "$work/curl.out" "$url")
    d=$(ours BM_DownloadPack)
    ratios+=("$(awk -v c="$c" -v d="$d" 'BEGIN { print c / d }')")
    awk -v r="$round" -v c="$c" -v d="$d" 'BEGIN { printf "%5d  %7.3f  %12.3f  %5.2f\n", r, c, d, c / d }'
    md5_times+=("$(seconds pin md5sum "$work/www/pack.bin")")
    rm -rf "$work/unzip-out"; mkdir "$work/unzip-out"
    unzip_times+=("$(seconds pin unzip -o -q "$work/unpack.zip" -d "$work/unzip-out")")
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio_median=$(printf '%s\n' "${ratios[@]}" | median)
ratio_min=$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)
md5_best=$(printf '%s\n' "${md5_times[@]}" | best)
unzip_best=$(printf '%s\n' "${unzip_times[@]}" | best)
md5=$( (for _ in $(seq "$runs"); do ours BM_CheckMd5; done) | best)
unpack=$( (for _ in $(seq "$runs"); do ours BM_UnpackPack; done) | best)
awk -v rm="$ratio_median" -v rmin="$ratio_min" -v n="$runs" -v m5="$md5_best" -v m="$md5" -v z="$unzip_best" -v u="$unpack" 'BEGIN {
    printf "download 256 MB, pinned: Downloader/curl throughput ratio median %.2f, lowest %.2f over %d paired rounds (target >= 0.9)\n", rm, rmin, n
    printf "MD5 of 256 MB:   md5sum %.3f s, CheckMd5 %.3f s: throughput ratio %.2f (target >= 0.9)\n", m5, m, m5 / m
    printf "unpack 2000:     unzip -o %.3f s, PackReader %.3f s: time ratio %.2f (target <= 1.2; ours also syncs the pack to disk)\n", z, u, u / z
}'
