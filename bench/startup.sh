#!/usr/bin/env bash
# Start-up of otogi, process start to first frame: headless, then in a window on a virtual
# display (Xvfb, so the figure does not depend on the desktop it runs on).
#
#   bench/startup.sh [BUILD_DIR] [RUNS]     (defaults: build-bench next to this directory, 20)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-20}
bin=$build/bench/bench_startup
if [ ! -x "$bin" ]; then
  echo "startup.sh: $bin is not built; run: ninja -C $build bench_startup" >&2
  exit 2
fi

echo "nproc: $(nproc)"
"$bin" --runs "$runs"
echo
if command -v xvfb-run >/dev/null; then
  xvfb-run -a "$bin" --window --runs "$runs"
elif [ -n "${DISPLAY:-}" ]; then
  "$bin" --window --runs "$runs"
else
  echo "startup.sh: no xvfb-run and no display: the window start-up is not measured" >&2
fi
