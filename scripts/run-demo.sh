#!/usr/bin/env bash
# Runs the demo package headless with a fresh data directory against development servers on
# free loopback ports, then echoes its game log: a game server, and an update server offering
# the second version of the demo's resources, which the run downloads, verifies and installs
# before the game starts with it.
set -euo pipefail
build=${1:-build}
seconds=${DEMO_SECONDS:-5}
data="$build/demo-data"
updates="$build/demo-updates"
rm -rf "$data" "$updates"
mkdir -p "$data" "$updates"
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1

# Each server's first line names its port; its log goes beside the game's.
exec 3< <("$build/bin/hearthkit" serve-game --port 0 --schemas "$build/demo/Hearthkit/Lua/proto" --push-interval 1 \
    2> "$data/serve-game.log")
server=$!
exec 4< <("$build/bin/hearthkit" serve-update "$updates" --port 0 2> "$data/serve-update.log")
update_server=$!
trap 'kill "$server" "$update_server" 2> /dev/null || true' EXIT
read -r -t 10 ready <&3 || { echo "run-demo: the game server did not start" >&2; exit 1; }
port=${ready##*:}
read -r -t 10 ready <&4 || { echo "run-demo: the update server did not start" >&2; exit 1; }
update_root="http://127.0.0.1:${ready##*:}/"

# The pack of everything the second version changed, listed for the demo's application version.
"$build/bin/hearthkit" make-update "$build/demo" "$build/demo-v2" --res-version 1.0.0.1 --app-version 1.0.0.0 \
    --url-base "${update_root%/}" --out "$updates"

# At 60 frames a second, frame 75 falls while the sparks of the effect button (pressed by the
# demo itself one second in) are in the air.
shot=75
status=0
HEARTHKIT_SOCKETADDRESS=127.0.0.1 HEARTHKIT_SOCKETPORT="$port" HEARTHKIT_WEBURL="$update_root" \
    "$build/bin/hearthkit" run "$build/demo" --data-dir "$data" --accept-consent --strict --seconds "$seconds" \
    --screenshot "3:$data/update.png" --screenshot "$shot:$data/screenshot.png" \
    --screenshot "250:$data/guide.png" || status=$?
[ -f "$data/update.png" ] && echo "---- screenshot of frame 3 (the update panel): $data/update.png"
[ -f "$data/screenshot.png" ] && echo "---- screenshot of frame $shot: $data/screenshot.png"
[ -f "$data/guide.png" ] && echo "---- screenshot of frame 250 (the guide mask): $data/guide.png"
for log in "$data"/gamelog/output_*.txt; do
    [ -f "$log" ] || continue
    echo "---- game log: $log"
    cat "$log"
done
echo "---- update server log"
cat "$data/serve-update.log"
echo "---- game server log"
cat "$data/serve-game.log"
exit $status
