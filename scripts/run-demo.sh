#!/usr/bin/env bash
# Runs the demo package headless with a fresh data directory, then echoes its game log.
set -euo pipefail
build=${1:-build}
seconds=${DEMO_SECONDS:-3}
data="$build/demo-data"
rm -rf "$data"
status=0
"$build/bin/hearthkit" run "$build/demo" --data-dir "$data" --accept-consent --strict --seconds "$seconds" || status=$?
for log in "$data"/gamelog/output_*.txt; do
    [ -f "$log" ] || continue
    echo "---- game log: $log"
    cat "$log"
done
exit $status
