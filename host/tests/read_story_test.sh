#!/usr/bin/env bash
# Reads a built story headless with a scenario, as a reader would, in a data folder made
# anew for the run:
#
#   read_story_test.sh OTOGI STORY_DIR PACK STORY SCENARIO WORK_DIR [LANG]
#
# Fails when the scenario fails (a story that does not reach its end gives up on its last
# wait) and when the page scripts report a fault on the way (an unknown command, an event
# that does not exist, a touch event that cannot end). The screenshots, the log and the
# program's output stay in WORK_DIR to be looked at afterwards.
set -u
if [ $# -lt 6 ]; then
  echo "usage: $0 OTOGI STORY_DIR PACK STORY SCENARIO WORK_DIR [LANG]" >&2
  exit 2
fi
otogi=$1 story_dir=$2 pack=$3 story=$4 scenario=$5 work=$6 lang=${7:-ja}

if [ ! -d "$story_dir" ]; then
  echo "FAIL no story folder $story_dir (build the content: ninja otogi_content)"
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"

"$otogi" --headless --story "$story_dir" "$pack" "$story" --lang "$lang" \
  --data-dir "$work/data" --script "$scenario" --screenshot-dir "$work/screenshots" \
  --log "$work/log.txt" >"$work/output.txt" 2>&1
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "FAIL $(basename "$scenario"): exit $rc"
  grep -F "otogi: " "$work/output.txt" | grep -v "first frame after" | tail -5
  echo "(output in $work/output.txt, screenshots in $work/screenshots)"
  exit 1
fi

faults=$(grep -E "No Command !!|This Event is NotFound|did not end within" "$work/log.txt" | sort | uniq -c)
if [ -n "$faults" ]; then
  echo "FAIL the page scripts reported faults:"
  echo "$faults"
  exit 1
fi
echo "ok   $(basename "$scenario"): $(ls "$work/screenshots" 2>/dev/null | wc -l) screenshots in $work/screenshots"
