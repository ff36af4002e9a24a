#!/usr/bin/env bash
# CPU that otogi takes in a window while nothing on screen moves, from /proc over a
# measuring window: on a read page (pack 1 story 2 page 4, its text and voice ended, waiting
# for the next tap: only the next-page mark blinks, a few times a second; most demo pages
# keep objects swaying, which is motion) and on the story selection map (region 1 of pack 1, reached from the
# title's start button over a loopback content server), twice: while the guide offers the
# day's story (its next mark blinks) and once the guide and the story's dialog are closed,
# when nothing moves at all. Runs on a virtual display (Xvfb), where the window draws with
# Mesa's software OpenGL, so every frame shown costs real CPU.
#
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS] [RUNS]   (defaults: build next to this directory, 30, 3)
#
# Each place is measured both ways in turn, run after run: "whole" with OTOGI_WHOLE_FRAMES=1
# (a frame that changes is drawn and shown whole, as the window did before) and "part" as
# otogi runs (under a software OpenGL only what changed is drawn and shown). IDLE_CPU_MODES
# ("whole part" by default) picks them. Prints, per place, way and run, the share of one core
# the process used (user + system), then min / median / max over the runs. With
# IDLE_CPU_SHOTS=DIR each measured screen is saved there as a PNG (ImageMagick's import), to
# look at what was measured.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
seconds=${2:-30}
runs=${3:-3}
otogi=$build/host/otogi
server=$build/server/otogi-server
content=$build/content
for f in "$otogi" "$server"; do
  if [ ! -x "$f" ]; then
    echo "idle_cpu.sh: $f is not built; run: ninja -C $build otogi otogi-server otogi_content" >&2
    exit 2
  fi
done
if [ -z "${IDLE_CPU_INNER:-}" ]; then
  for tool in xvfb-run xdotool; do
    command -v $tool >/dev/null || { echo "idle_cpu.sh: needs $tool (scripts/setup)" >&2; exit 2; }
  done
  IDLE_CPU_INNER=1 exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$build" "$seconds" "$runs"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ticks=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Percent of one core over $seconds; $2 names the screen for IDLE_CPU_SHOTS.
measure() {
  local pid=$1 a b
  if [ -n "${IDLE_CPU_SHOTS:-}" ]; then
    mkdir -p "$IDLE_CPU_SHOTS"
    import -window root "$IDLE_CPU_SHOTS/$2.png" 2>/dev/null || true
  fi
  a=$(cpu_ticks "$pid")
  sleep "$seconds"
  b=$(cpu_ticks "$pid")
  awk -v d=$((b - a)) -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * d / t / s }'
}
# Waits until the log file has a line matching the pattern (at most $2 seconds).
wait_log() {
  local pattern=$1 limit=$2 file=$3
  for _ in $(seq $((limit * 10))); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "idle_cpu.sh: no \"$pattern\" in $file after ${limit}s" >&2
  return 1
}
click() { # design point = window point: the window is 1280 x 720
  local wid
  wid=$(xdotool search --sync --name Otogi | head -1)
  xdotool mousemove --window "$wid" "$1" "$2" click 1
}
summary() {
  sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "%.2f / %.2f / %.2f %% of one core (min / median / max of %d)\n", v[1], m, v[NR], NR }'
}

# otogi in its window, drawing whole frames or not ($1: whole or part), with the other
# arguments.
start_otogi() {
  local mode=$1
  shift
  if [ "$mode" = whole ]; then
    OTOGI_WHOLE_FRAMES=1 "$otogi" "$@" >/dev/null 2>&1 &
  else
    OTOGI_WHOLE_FRAMES= "$otogi" "$@" >/dev/null 2>&1 &
  fi
}

# The read page: pack 1 story 2 page 4 read to its end (its text out, its voice over).
# $1: the way, $2: the run.
read_page() {
  local dir=$work/read-$1-$2 pid
  mkdir -p "$dir"
  start_otogi "$1" --data-dir "$dir" --lang ja --story "$content/stories/01_002" 1 2 --page 4 \
    --log "$dir/log"
  pid=$!; pids+=("$pid")
  wait_log "first frame" 30 "$dir/log"
  sleep 25 # the page's script, text and narration run out
  measure "$pid" "read_page-$1-$2"
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
}

# The map: logos, the catalogue update from the server, the title (its day's news closed),
# its start button, the map. $1: the way, $2: the run.
map() {
  local dir=$work/map-$1-$2 store=$work/store-$1-$2 pid spid port
  mkdir -p "$dir" "$store"
  "$server" --content "$content" --store "$store/store.db" --listen 127.0.0.1:0 \
    >"$work/server-$1-$2" 2>&1 &
  spid=$!; pids+=("$spid")
  for _ in $(seq 100); do
    port=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/server-$1-$2" | head -1 | cut -d: -f2 || true)
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "idle_cpu.sh: otogi-server did not start: $(cat "$work/server-$1-$2")" >&2
    return 1
  fi
  start_otogi "$1" --data-dir "$dir" --lang ja --server "http://127.0.0.1:$port" --log "$dir/log"
  pid=$!; pids+=("$pid")
  wait_log "first frame" 30 "$dir/log"
  sleep 14 # logos, update, title with the day's news; the guide's point announcements
  click 639 625 # the news's OK
  sleep 1
  for _ in 1 2 3 4; do click 640 300; sleep 0.8; done
  click 640 534 # start
  sleep 12 # the moving scene, the map, its opening: the guide offers the day's story
  local guide still
  guide=$(measure "$pid" "map_guide-$1-$2")
  click 311 522 # the guide's words end; the story's dialog stays
  sleep 2
  click 311 522 # its Cancel
  sleep 3
  still=$(measure "$pid" "map-$1-$2")
  echo "$guide $still"
  kill "$pid" "$spid" 2>/dev/null || true; wait "$pid" "$spid" 2>/dev/null || true
}

modes=${IDLE_CPU_MODES:-whole part}
echo "idle CPU in a window (Xvfb, ${seconds}s per measurement, nproc $(nproc), ways: $modes)"
declare -A results
# The ways in turn, the first one first in odd runs and last in even ones.
order() { if (($1 % 2)); then echo "$modes"; else echo "$modes" | tr ' ' '\n' | tac | tr '\n' ' '; fi; }
for r in $(seq "$runs"); do
  for mode in $(order "$r"); do
    v=$(read_page "$mode" "$r")
    echo "  read page, $mode, run $r: $v %"
    results[read-$mode]+="$v "
  done
done
for r in $(seq "$runs"); do
  for mode in $(order "$r"); do
    read -r g m < <(map "$mode" "$r")
    echo "  map with the guide, $mode, run $r: $g %; map, still, run $r: $m %"
    results[guide-$mode]+="$g "
    results[map-$mode]+="$m "
  done
done
for place in read guide map; do
  case $place in
    read) name="read page" ;;
    guide) name="map with the guide" ;;
    map) name="map, still" ;;
  esac
  for mode in $modes; do
    printf "%-20s %-6s " "$name:" "$mode"
    printf "%s\n" ${results[$place-$mode]} | summary
  done
done
