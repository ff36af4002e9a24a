#!/usr/bin/env bash
# Stickers end to end, headless, against the content server with the demo pack, once in
# Japanese and once in English (each language a device of its own):
#
#   stickers_test.sh OTOGI OTOGI_SERVER CONTENT_DIR SCENARIO_DIR WORK_DIR
#
# 1. first_start.scenario: the device's first catalogue update makes its account.
# 2. The account is given 200 points in the server's store (as a grant would).
# 3. paste.scenario: the title's sticker list, the parental gate, two peaches bought, one
#    pasted on the title, moved and turned, completed; the second pasted on region 1 of the
#    map; a third bought and pasted on the first page of Momotaro through the story's bar.
# 4. after_restart.scenario: the next start updates the catalogue (which empties the local
#    sticker tables and fills them from the server's answer): every sticker is still there.
#
# After each run the databases are checked. Screenshots, logs and outputs stay in WORK_DIR.
set -u
. "$(dirname "$0")/../../tests/support/content_server.sh"
if [ $# -lt 5 ]; then
  echo "usage: $0 OTOGI OTOGI_SERVER CONTENT_DIR SCENARIO_DIR WORK_DIR" >&2
  exit 2
fi
otogi=$1 server=$2 content=$3 scenarios=$4 work=$5
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "FAIL $*"
  exit 1
}

trap 'kill "$server_pid" 2>/dev/null || true' EXIT
start_content_server "$server" "$content" "$work"

# Rows of a query on a database file, fields joined by "|".
query() {
  python3 - "$1" "$2" <<'PY'
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchall()
print("\n".join("|".join(str(v) for v in row) for row in rows))
PY
}

# One run of the application in a language with a scenario; its log in WORK_DIR.
run() {
  local lang=$1 name=$2
  "$otogi" --headless --server "$url" --lang "$lang" --data-dir "$work/data-$lang" \
    --script "$scenarios/$name.scenario" --screenshot-dir "$work/screenshots/$lang/$name" \
    --log "$work/$lang-$name.log" >"$work/$lang-$name.txt" 2>&1
  local rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "FAIL $lang $name.scenario: exit $rc"
    grep -F "otogi: " "$work/$lang-$name.txt" | grep -v "first frame after" | tail -5
    echo "(output in $work/$lang-$name.txt, log in $work/$lang-$name.log)"
    exit 1
  fi
}

placements="SELECT scene, pack_id, region, story_id, page, seal_having_id, round(x, 1), \
round(y, 1), round(rotate, 0), priority FROM d_seal_pasting ORDER BY scene, seal_having_id"

for lang in ja en; do
  db="$work/data-$lang/otogi.db"
  run "$lang" first_start
  master=$(query "$db" "SELECT master_id FROM s_user")
  [ -n "$master" ] || fail "$lang: the first update made no account"
  python3 - "$work/server.db" "$master" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("UPDATE users SET point = 200 WHERE master_id = ?", (int(sys.argv[2]),))
c.commit()
PY

  run "$lang" paste
  [ "$(query "$db" "SELECT point FROM s_user")" = 140 ] ||
    fail "$lang paste: three peaches of 20 should leave 140 points, not $(query "$db" "SELECT point FROM s_user")"
  [ "$(query "$work/server.db" "SELECT point FROM users WHERE master_id = $master")" = 140 ] ||
    fail "$lang paste: the server's balance is not 140"
  owned=$(query "$db" "SELECT COUNT(*) FROM d_seal_having WHERE seal_id = 1")
  [ "$owned" = 3 ] || fail "$lang paste: $owned peaches owned, not 3"
  before=$(query "$db" "$placements")
  scenes=$(query "$db" "SELECT scene || '/' || region || '/' || story_id || '/' || page FROM d_seal_pasting ORDER BY scene")
  [ "$scenes" = "$(printf '1/0/0/0\n3/1/0/0\n4/0/1/1')" ] ||
    fail "$lang paste: the stickers are not on the title, region 1 and page 1: $scenes"
  rotation=$(query "$db" "SELECT rotate FROM d_seal_pasting WHERE scene = 1")
  python3 -c "import sys; sys.exit(0 if 45 < float('$rotation') < 135 else 1)" ||
    fail "$lang paste: the title's sticker was not turned (rotate $rotation)"
  on_server=$(query "$work/server.db" "SELECT COUNT(*) FROM placements WHERE master_id = $master")
  [ "$on_server" = 3 ] || fail "$lang paste: the server holds $on_server placements, not 3"

  run "$lang" after_restart
  grep -q "getData.cgi" "$work/$lang-after_restart.log" || fail "$lang after_restart: no catalogue update"
  after=$(query "$db" "$placements")
  [ "$after" = "$before" ] || fail "$lang after_restart: the stickers moved:
before:
$before
after:
$after"
done
echo "ok   stickers: $(find "$work/screenshots" -name '*.png' | wc -l) screenshots in $work/screenshots"
