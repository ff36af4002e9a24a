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

check dialog-keys 0 "" -- "$otogi" --headless --demo --script "$here/dialogs_keys.scenario" \
  --data-dir "$work/d"

# A relative data folder is made absolute at start: the settings land in it and are read
# again by the second start (they used to be looked for among the resources).
mkdir -p "$work/cwd"
printf 'until-scene Logo1Scene 5\nquit\n' >"$work/logo-only.scenario"
for run in first second; do
  (cd "$work/cwd" && "$otogi" --headless --script "$work/logo-only.scenario" --data-dir rel/data \
    --log "$work/rel-$run.log" >/dev/null 2>&1) || { echo "FAIL relative data folder ($run run)"; failures=$((failures + 1)); }
done
grep -q "data in $work/cwd/rel/data," "$work/rel-first.log" && echo "ok   relative data folder made absolute" ||
  { echo "FAIL the data folder was not made absolute: $(head -1 "$work/rel-first.log")"; failures=$((failures + 1)); }
grep -q '"UDKeyAppVersion": 112' "$work/cwd/rel/data/settings.json" 2>/dev/null && echo "ok   settings kept in the relative folder" ||
  { echo "FAIL no settings in the relative data folder"; failures=$((failures + 1)); }
# A relative XDG_DATA_HOME is ignored, as the base directory rules say.
(cd "$work/cwd" && HOME="$work/home" XDG_DATA_HOME=relxdg "$otogi" --headless --script "$work/logo-only.scenario" \
  --log "$work/xdg.log" >/dev/null 2>&1)
grep -q "data in $work/home/.local/share/otogi," "$work/xdg.log" && echo "ok   relative XDG_DATA_HOME ignored" ||
  { echo "FAIL relative XDG_DATA_HOME: $(head -1 "$work/xdg.log")"; failures=$((failures + 1)); }

# The settings file and the database are the owner's only.
for f in settings.json otogi.db; do
  mode=$(stat -c %a "$work/cwd/rel/data/$f" 2>/dev/null)
  [ "$mode" = 600 ] && echo "ok   $f is $mode" || { echo "FAIL $f has mode ${mode:-none}, not 600"; failures=$((failures + 1)); }
done

# Without a display a window cannot open: said at once, with the way out.
check no-display 1 "try --headless" -- env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
  "$otogi" --data-dir "$work/d"

# A page past the story's last one is refused before any window opens.
mkdir -p "$work/story"
for page in 01 02; do touch "$work/story/Story_01_001_${page}_Scr.dat"; done
check page-past-the-end 2 "has 2 pages" -- "$otogi" --story "$work/story" 1 1 --page 3 --data-dir "$work/d"

# A normal run prints a handful of lines; --verbose and the log file have every one.
"$otogi" --headless --data-dir "$work/d" --screenshot-dir "$work/tour2" --log "$work/tour2.log" \
  >"$work/tour2.out" 2>&1
quiet=$(wc -l <"$work/tour2.out") full=$(wc -l <"$work/tour2.log")
[ "$quiet" -le 10 ] && [ "$full" -gt "$((quiet + 5))" ] && echo "ok   quiet run: $quiet lines printed, $full in the log file" ||
  { echo "FAIL $quiet lines printed, $full in the log file"; failures=$((failures + 1)); }
"$otogi" --headless --verbose --data-dir "$work/d" --screenshot-dir "$work/tour3" >"$work/tour3.out" 2>&1
loud=$(wc -l <"$work/tour3.out")
[ "$loud" -ge "$full" ] && echo "ok   --verbose prints every line ($loud)" ||
  { echo "FAIL --verbose printed $loud lines"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ]
