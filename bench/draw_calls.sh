#!/usr/bin/env bash
# Draw calls in a window, every screen of bench_draw_calls with the application's atlases and
# without them (every picture its own texture), at full size and in a small window, under a
# virtual display (Xvfb: Mesa's software OpenGL). One line per measurement: the engine's frame
# and the bare loop's, their ratio (min / median / max over the interleaved runs), the calls
# of each and the quads.
#
#   bench/draw_calls.sh [BUILD_DIR] [RUNS] [FRAMES]   (defaults: build next to this directory, 9, 30)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-9}
frames=${3:-30}
bench=$build/bench/bench_draw_calls
if [ ! -x "$bench" ]; then
  echo "draw_calls.sh: $bench is not built; run: ninja -C $build bench_draw_calls" >&2
  exit 2
fi
if [ -z "${DRAW_CALLS_INNER:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "draw_calls.sh: needs xvfb-run (scripts/setup)" >&2; exit 2; }
  DRAW_CALLS_INNER=1 exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$build" "$runs" "$frames"
fi
export SDL_AUDIODRIVER=dummy

echo "draw calls in a window (Xvfb, $runs runs of $frames frames, nproc $(nproc))"
measure() {
  "$bench" --runs "$runs" --frames "$frames" "$@" 2>/dev/null | grep -E '^(title|map|story|page)'
}
for atlases in "" --no-atlases; do
  measure --screen page $atlases
  measure --screen page-tiny $atlases
  for screen in title map story; do
    measure --screen $screen $atlases
    measure --screen $screen --window 320x180 $atlases
  done
done
