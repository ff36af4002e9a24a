#!/usr/bin/env bash
# The application killed (SIGKILL) in the middle of its work, then started again, against
# the content server with the demo pack:
#
#   kill_restart_test.sh OTOGI OTOGI_SERVER CONTENT_DIR SCENARIO_DIR WORK_DIR
#
# 1. The catalogue refresh: each run starts on a fresh device and is killed at a different
#    moment of its update (the request sent, the first records written, the server time
#    taken, the thumbnails on their way). After each kill the database passes
#    PRAGMA integrity_check, a stored server time never stands without the catalogue it
#    came with, and the next start updates by itself and reaches the title.
# 2. A story download: killed after its tenth file. The database passes its check, the
#    story is not marked downloaded, and every story file on the device is whole (equal to
#    the server's). The next start downloads it again from its first file and every file
#    is then in place and whole.
set -u
. "$(dirname "$0")/../../tests/support/content_server.sh"
if [ $# -lt 5 ]; then
  echo "usage: $0 OTOGI OTOGI_SERVER CONTENT_DIR SCENARIO_DIR WORK_DIR" >&2
  exit 2
fi
otogi=$1 server=$2 content=$3 scenarios=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

app_pid=""
trap 'kill "$server_pid" 2>/dev/null; [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null; true' EXIT
start_content_server "$server" "$content" "$work"

query() { # DATA_DIR SQL
  python3 - "$1/otogi.db" "$2" <<'PY'
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchall()
print("\n".join("|".join(str(v) for v in row) for row in rows))
PY
}
setting() { # DATA_DIR KEY
  python3 - "$1/settings.json" "$2" <<'PY'
import json, sys
try:
    print(json.load(open(sys.argv[1])).get(sys.argv[2], ""))
except FileNotFoundError:
    print("")
PY
}

# Starts the application on a scenario in the background and SIGKILLs it as soon as its log
# has a line matching PATTERN (or gives up after 120 s). Sets killed=1 when it was killed.
run_and_kill() { # DATA_DIR SCENARIO LOG PATTERN
  local data=$1 scenario=$2 log=$3 pattern=$4
  : >"$log"
  "$otogi" --headless --server "$url" --lang ja --data-dir "$data" --script "$scenario" \
    --log "$log" >"$log.out" 2>&1 &
  app_pid=$!
  killed=0
  for _ in $(seq 1 24000); do
    if grep -qE "$pattern" "$log" 2>/dev/null; then
      kill -9 "$app_pid" 2>/dev/null && killed=1
      break
    fi
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.005
  done
  wait "$app_pid" 2>/dev/null
  app_pid=""
}

# The start after a kill: must reach its end by itself.
restart() { # DATA_DIR SCENARIO LOG
  "$otogi" --headless --server "$url" --lang ja --data-dir "$1" --script "$2" --log "$3" \
    >"$3.out" 2>&1
}

check_integrity() { # WHAT DATA_DIR
  [ -f "$2/otogi.db" ] || return 0
  local result
  result=$(query "$2" "PRAGMA integrity_check")
  [ "$result" = ok ] && echo "ok   $1: integrity_check ok" || fail "$1: integrity_check says $result"
}

# ---- 1. the catalogue refresh ----------------------------------------------------------------
n=0
for moment in "getData\.cgi" "^sql:INSERT OR REPLACE INTO s_story " \
    "^sql:INSERT OR REPLACE INTO s_seal " "^updateServerTime:" \
    "^sql:UPDATE s_story SET thumbnail_downloaded = 1 WHERE pack_id =1 AND story_id = 2 "; do
  n=$((n + 1))
  data=$work/refresh-$n
  run_and_kill "$data" "$scenarios/refresh.scenario" "$work/refresh-$n.log" "$moment"
  [ "$killed" = 1 ] || { fail "refresh $n: never saw /$moment/ to kill at"; continue; }
  where=""
  grep -q "^sql:BEGIN" "$work/refresh-$n.log" && ! grep -q "^sql:COMMIT" "$work/refresh-$n.log" &&
    where=" (inside the refresh's transaction)"
  check_integrity "refresh killed at /$moment/$where" "$data"
  time=$(setting "$data" UDKeyLastUpdateServerTime)
  if [ -n "$time" ] && [ "$time" != 0 ]; then
    stories=$(query "$data" "SELECT count(*) FROM s_story")
    [ "${stories:-0}" -gt 0 ] || fail "refresh $n: server time $time stored without its catalogue"
  fi
  if restart "$data" "$scenarios/restart.scenario" "$work/refresh-$n-restart.log"; then
    stories=$(query "$data" "SELECT count(*) FROM s_story WHERE open = 1")
    [ "${stories:-0}" -gt 0 ] && echo "ok   refresh $n: the next start updated and reached the title" ||
      fail "refresh $n: the next start has no open story"
    check_integrity "refresh $n after the restart" "$data"
  else
    fail "refresh $n: the next start did not reach the title (log: $work/refresh-$n-restart.log)"
  fi
done

# ---- 2. a story download ---------------------------------------------------------------------
data=$work/download
story_files_whole() { # WHAT: every story file of Momotaro on the device equals the server's
  local name src bad=0 count=0
  for file in "$data"/Story_01_001_*; do
    [ -e "$file" ] || continue
    name=$(basename "$file")
    case "$name" in *.download) continue ;; esac
    src=$(find "$content/data/tale/1/1" -name "$name" -print -quit)
    count=$((count + 1))
    if [ -z "$src" ] || ! cmp -s "$file" "$src"; then
      fail "$1: $name is not the server's file"
      bad=1
    fi
  done
  [ "$bad" = 0 ] && echo "ok   $1: $count story files on the device, each whole"
}
run_and_kill "$data" "$scenarios/download_first.scenario" "$work/download.log" \
  "^Story_01_001_[^ ]*\(10/"
if [ "$killed" = 1 ]; then
  check_integrity "download killed after file 10" "$data"
  [ "$(query "$data" "SELECT data_downloaded FROM s_story WHERE pack_id=1 AND story_id=1")" = 0 ] &&
    echo "ok   a story killed in its download is not marked downloaded" ||
    fail "the story killed in its download is marked downloaded"
  story_files_whole "after the kill"
  if restart "$data" "$scenarios/download_again.scenario" "$work/download-again.log"; then
    [ "$(query "$data" "SELECT data_downloaded FROM s_story WHERE pack_id=1 AND story_id=1")" = 1 ] ||
      fail "the download after the restart did not mark the story"
    grep -q "Story_01_001_01_Page.jpg(1/" "$work/download-again.log" ||
      fail "the download after the restart did not start from its first file"
    total=$(sed -n 's/.*(1\/\([0-9]*\))$/\1/p' "$work/download-again.log" | head -n 1)
    have=$(ls "$data" | grep -c '^Story_01_001_.*[^d]$')
    [ "$have" = "$total" ] || fail "after the restart $have of $total story files are on the device"
    story_files_whole "after the restart"
    left=$(ls "$data" | grep '\.download$')
    [ -z "$left" ] && echo "ok   no partial file left after the restart" ||
      fail "partial files left after the restart: $left"
    check_integrity "download after the restart" "$data"
  else
    fail "the start after the killed download did not open the story (log: $work/download-again.log)"
  fi
else
  fail "the download was never seen at its tenth file (log: $work/download.log)"
fi

[ "$failures" -eq 0 ]
