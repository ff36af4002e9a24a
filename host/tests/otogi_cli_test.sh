#!/usr/bin/env bash
# The otogi binary as a user meets it: exit codes, messages and the headless tour.
set -u
otogi=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=/dev/null
source "$(dirname "$0")/../../tests/support/cli_check.sh"

check version 0 "otogi " -- "$otogi" --version
check help 0 "--screenshot-dir DIR" -- "$otogi" --help
check unknown-option 2 "unknown option: --fly" -- "$otogi" --fly
check missing-value 2 "missing value for --data-dir" -- "$otogi" --data-dir
check missing-script 2 "cannot read the script" -- "$otogi" --headless --script "$work/none" --data-dir "$work/d"

printf 'wait 0.5\nfly away\n' >"$work/bad.scenario"
check malformed-script 1 "line 2: unknown command \"fly\": fly away" -- \
  "$otogi" --headless --script "$work/bad.scenario" --data-dir "$work/d"

printf 'until-scene NoSuchScene 2\n' >"$work/wait.scenario"
check failing-wait 1 "line 1: gave up after 2 s of engine time" -- \
  "$otogi" --headless --script "$work/wait.scenario" --data-dir "$work/d"

printf 'until-log DemoScene: ready\nexpect-scene DemoScene\nscreenshot shot\nquit\n' >"$work/ok.scenario"
check scenario 0 "" -- "$otogi" --headless --demo --script "$work/ok.scenario" --data-dir "$work/d" \
  --screenshot-dir "$work/shots" --log "$work/log.txt"
[ -s "$work/shots/shot.png" ] && echo "ok   screenshot written" || { echo "FAIL no screenshot"; failures=$((failures + 1)); }
grep -q "first frame after" "$work/log.txt" && echo "ok   log file" || { echo "FAIL no log file"; failures=$((failures + 1)); }

printf 'expect-scene Logo1Scene\nquit\n' >"$work/logo.scenario"
check first-logo 0 "" -- "$otogi" --headless --script "$work/logo.scenario" --data-dir "$work/d"

check tour 0 "" -- "$otogi" --headless --data-dir "$work/d" --screenshot-dir "$work/tour"
n=$(ls "$work/tour" 2>/dev/null | wc -l)
[ "$n" -ge 3 ] && echo "ok   tour screenshots ($n)" || { echo "FAIL tour wrote $n screenshots"; failures=$((failures + 1)); }

here=$(cd "$(dirname "$0")" && pwd)
check dialogs 0 "" -- "$otogi" --headless --demo --script "$here/dialogs.scenario" --data-dir "$work/d" \
  --screenshot-dir "$work/dialogs" --log "$work/dialogs.log"
for answer in "error message answered (1)" "question answered no (2)" "black fade finished (0)"; do
  grep -qF "DemoScene: $answer" "$work/dialogs.log" && echo "ok   $answer" || { echo "FAIL never: $answer"; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ]
