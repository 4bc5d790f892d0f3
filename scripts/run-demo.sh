#!/usr/bin/env bash
# Runs the demo package headless with a fresh data directory against a development game
# server on a free loopback port, then echoes its game log.
set -euo pipefail
build=${1:-build}
seconds=${DEMO_SECONDS:-3}
data="$build/demo-data"
rm -rf "$data"
mkdir -p "$data"

# The server's first line names its port; its log goes beside the game's.
exec 3< <("$build/bin/hearthkit" serve-game --port 0 --schemas "$build/demo/Hearthkit/Lua/proto" --push-interval 1 \
    2> "$data/serve-game.log")
server=$!
trap 'kill "$server" 2> /dev/null || true' EXIT
read -r -t 10 ready <&3 || { echo "run-demo: the game server did not start" >&2; exit 1; }
port=${ready##*:}

status=0
HEARTHKIT_SOCKETADDRESS=127.0.0.1 HEARTHKIT_SOCKETPORT="$port" \
    "$build/bin/hearthkit" run "$build/demo" --data-dir "$data" --accept-consent --strict --seconds "$seconds" \
    --screenshot "30:$data/screenshot.png" || status=$?
[ -f "$data/screenshot.png" ] && echo "---- screenshot of frame 30: $data/screenshot.png"
for log in "$data"/gamelog/output_*.txt; do
    [ -f "$log" ] || continue
    echo "---- game log: $log"
    cat "$log"
done
echo "---- game server log"
cat "$data/serve-game.log"
exit $status
