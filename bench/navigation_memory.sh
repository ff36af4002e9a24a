#!/usr/bin/env bash
# Memory over the reader's whole way (the end-to-end scenarios of host/tests/navigation):
# the peak resident set of each run of otogi, and the texture memory the map holds before
# and after a story (the scenario logs it with its `textures` command).
#
#   bench/navigation_memory.sh [BUILD_DIR]     (default: build-bench next to this directory)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
otogi=$build/host/otogi
server=$build/server/otogi-server
scenarios=$here/../host/tests/navigation
for f in "$otogi" "$server" "$build/content/catalogue.json"; do
  if [ ! -e "$f" ]; then
    echo "navigation_memory.sh: $f is missing; run: ninja -C $build otogi otogi-server otogi_content" >&2
    exit 2
  fi
done
work=$(mktemp -d)
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$server" --content "$build/content" --store "$work/server.db" --listen 127.0.0.1:0 \
  >"$work/server.txt" 2>&1 &
server_pid=$!
url=""
for _ in $(seq 1 100); do
  url=$(sed -n 's/^otogi-server: listening on \(http:[^ ]*\)$/\1/p' "$work/server.txt" | head -n 1)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "navigation_memory.sh: the server did not start" >&2; exit 1; }

echo "nproc: $(nproc)"
printf '%-16s %14s %10s\n' "run" "peak RSS (MiB)" "wall (s)"
for name in first_reading second_reading resumption; do
  /usr/bin/time -f "%M %e" -o "$work/$name.time" \
    "$otogi" --headless --server "$url" --lang ja --data-dir "$work/data" \
    --script "$scenarios/$name.scenario" --screenshot-dir "$work/shots" \
    --log "$work/$name.log" >"$work/$name.txt" 2>&1 ||
    { echo "navigation_memory.sh: $name failed:"; tail -3 "$work/$name.txt"; exit 1; }
  read -r kib secs <"$work/$name.time"
  printf '%-16s %14.1f %10s\n' "$name" "$(echo "$kib / 1024" | bc -l)" "$secs"
done
echo
echo "texture memory at the map (first_reading):"
grep -o "textures: [0-9]* held.*" "$work/first_reading.log" | sed 's/^/  /' | sed '1s/$/   <- before the story/; 2s/$/   <- after it/'
