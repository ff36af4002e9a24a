#!/usr/bin/env bash
# The whole way of a reader, headless, against the content server with the demo pack, in a
# data folder made anew for the run:
#
#   navigation_test.sh OTOGI OTOGI_SERVER CONTENT_DIR SCENARIO_DIR WORK_DIR
#
# 1. first_reading.scenario: logos, the catalogue update, the title, the map, a region, a
#    story icon, the guide, the story's download, automatic reading to the last page, the
#    guide's closing words, the reading report with its points, the SNS window and the
#    related story.
# 2. second_reading.scenario (same data folder): the same story again is read without a
#    second download; it is left through the menu on page 3.
# 3. resumption.scenario: the story offers to resume and resumes on page 3.
# 4. keyboard.scenario: the title, the map, the guide and the preparation dialog by keys.
#
# After each run the database and the files are checked, and after the first a few screens
# against their golden pictures. Screenshots, logs and outputs stay
# in WORK_DIR to be looked at afterwards.
set -u
. "$(dirname "$0")/../../tests/support/content_server.sh"
if [ $# -lt 5 ]; then
  echo "usage: $0 OTOGI OTOGI_SERVER CONTENT_DIR SCENARIO_DIR WORK_DIR" >&2
  exit 2
fi
otogi=$1 server=$2 content=$3 scenarios=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
data="$work/data"

fail() {
  echo "FAIL $*"
  exit 1
}

trap 'kill "$server_pid" 2>/dev/null || true' EXIT
start_content_server "$server" "$content" "$work"

# One run of the application with a scenario; its log in WORK_DIR/NAME.log.
run() {
  local name=$1
  "$otogi" --headless --server "$url" --lang ja --data-dir "$data" \
    --script "$scenarios/$name.scenario" --screenshot-dir "$work/screenshots/$name" \
    --log "$work/$name.log" >"$work/$name.txt" 2>&1
  local rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "FAIL $name.scenario: exit $rc"
    grep -F "otogi: " "$work/$name.txt" | grep -v "first frame after" | tail -5
    echo "(output in $work/$name.txt, log in $work/$name.log, screenshots in $work/screenshots/$name)"
    exit 1
  fi
  faults=$(grep -E "No Command !!|This Event is NotFound|did not end within" "$work/$name.log" | sort | uniq -c)
  [ -z "$faults" ] || fail "$name: the page scripts reported faults: $faults"
}

# A value from the application's database.
query() {
  python3 - "$data/otogi.db" "$1" <<'EOF'
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchall()
print("\n".join("|".join(str(v) for v in row) for row in rows))
EOF
}

run first_reading
[ "$(query "SELECT data_downloaded FROM s_story WHERE pack_id = 1 AND story_id = 1")" = 1 ] ||
  fail "first_reading: the story is not marked downloaded"
for f in Story_01_001_01_Scr.dat Story_01_001_11_Txt_01.dat Story_01_001_01_01_Voice_01.mp3 \
  story_1_1_thumb.png story_1_4_thumb.png seal_1.png seal_6.png; do
  [ -s "$data/$f" ] || fail "first_reading: $f was not downloaded"
done
grep -q "getTaleDataList.cgi" "$work/first_reading.log" || fail "first_reading: the story's file list was never asked for"
grep -q "status code :200" "$work/first_reading.log" || fail "first_reading: no reading report answered"
points=$(query "SELECT point FROM s_user")
[ "${points:-0}" -gt 0 ] || fail "first_reading: the reading report gave no points (points: $points)"

# The look of the key screens against their golden pictures, compared at half size (24/255
# per channel, at most 0.2 % of the pixels); OTOGI_UPDATE_GOLDEN=1 writes them anew. A diff
# picture is left in WORK_DIR on a mismatch.
golden=$(dirname "$0")/data/golden
for shot in 05-title 07-map 09-region-1 11-preparation; do
  got="$work/half-$shot.png"
  want="$golden/navigation_$shot.png"
  convert "$work/screenshots/first_reading/$shot.png" -resize 50% -strip "$got"
  if [ "${OTOGI_UPDATE_GOLDEN:-0}" = 1 ]; then
    cp "$got" "$want"
    continue
  fi
  [ -f "$want" ] || fail "no golden picture $want (run with OTOGI_UPDATE_GOLDEN=1)"
  differing=$(compare -metric AE -fuzz 9.5% "$got" "$want" "$work/diff-$shot.png" 2>&1 >/dev/null)
  [ "${differing%%.*}" -le 460 ] 2>/dev/null ||
    fail "$shot looks different from $want: $differing pixels (diff in $work/diff-$shot.png)"
done

run second_reading
if grep -q "getTaleDataList.cgi" "$work/second_reading.log"; then
  fail "second_reading: the downloaded story was downloaded again"
fi
[ "$(query "SELECT page FROM d_story_suspended_data WHERE pack_id = 1 AND story_id = 1")" = 3 ] ||
  fail "second_reading: leaving on page 3 kept no suspension record of page 3"

run resumption

run keyboard
grep -q "storyPreparation\|setFocus:1" "$work/keyboard.log" || fail "keyboard: the map never had its focus back"

echo "ok   navigation: $(find "$work/screenshots" -name '*.png' | wc -l) screenshots in $work/screenshots"
