#!/usr/bin/env bash
# otogi-story as an author meets it: usage, exit codes and the findings it prints.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=/dev/null
source "$(dirname "$0")/../../../tests/support/cli_check.sh"

check help 0 "usage: otogi-story lint DIR PACK STORY" -- "$tool" --help
check no-arguments 2 "usage: otogi-story lint DIR PACK STORY" -- "$tool"
check unknown-command 2 "unknown command: fix" -- "$tool" fix "$work" 1 1
check too-few 2 "lint takes DIR PACK STORY" -- "$tool" lint "$work" 1
check not-a-directory 2 "not a directory: $work/none" -- "$tool" lint "$work/none" 1 1
check bad-pack 2 "PACK is not a number: one" -- "$tool" lint "$work" one 1
check bad-story 2 "STORY is not a number: 2x" -- "$tool" lint "$work" 1 2x
check commands 0 "35 text BLOCK: runCommandDispText (text block); waits" -- "$tool" commands
check commands-in-area 0 "61 if_in_area OBJECT NUMBER NUMBER NUMBER NUMBER EVENT EVENT: runCommandCheckObjArea" -- "$tool" commands

story="$work/story"
mkdir -p "$story"
printf 'jpeg' >"$story/Story_03_004_01_Page.jpg"
printf '1|2,240,160|6,1\n' >"$story/Story_03_004_01_Obj.dat"
printf 'png' >"$story/Story_03_004_01_01_Obj.png"
printf '0|42,1,0.5|6\n' >"$story/Story_03_004_01_Scr.dat"
out=$("$tool" lint "$story" 3 4 2>&1)
rc=$?
want="$story: pack 3 story 4: 1 page, 1 event, 1 object, 0 text variants checked, no findings"
if [ "$rc" = 0 ] && [ "$out" = "$want" ]; then echo "ok   clean story: one line"; else
  echo "FAIL clean story: exit $rc"; echo "$out"; failures=$((failures + 1)); fi

printf '0|42,7,0.5\n0|6\n' >"$story/Story_03_004_01_Scr.dat"
out=$("$tool" lint "$story" 3 4 2>/dev/null)
rc=$?
want="$story/Story_03_004_01_Scr.dat:0: no page end (command 6): the page never ends
$story/Story_03_004_01_Scr.dat:1: event 0: command 42 names object 7, which is not on the page
$story/Story_03_004_01_Scr.dat:2: event 0 defined again (first on line 1): this line is never used"
if [ "$rc" = 1 ] && [ "$out" = "$want" ]; then echo "ok   findings on stdout, sorted"; else
  echo "FAIL findings: exit $rc, got:"; echo "$out"; failures=$((failures + 1)); fi
check findings-count 1 "otogi-story: 3 findings" -- "$tool" lint "$story" 3 4

# Laid out as the build lays out its stories, the lint finds the builder's source map and
# names the source lines, in the order of the source (here the built lines' events are
# written the other way round); --source-map names a map anywhere, and one that cannot be
# read stops it.
root="$work/root"
mkdir -p "$root/stories" "$root/catalogue" "$root/src/pages/01"
cp -r "$story" "$root/stories/03_004"
cat >"$root/catalogue/03_004_source.json" <<MAP
{"sources": "$root/src", "pack": 3, "story": 4, "pages": [{"page": 1, "files": {
  "Story_03_004_01_Scr.dat": {"source": "pages/01/script.txt", "lines": [
    {"line": 8, "event": "start", "id": 0, "commands": [9]},
    {"line": 4, "event": "start", "id": 0, "commands": [5]}]}}}]}
MAP
touch -d "1 hour ago" "$root/src/pages/01/script.txt"
out=$("$tool" lint "$root/stories/03_004" 3 4 2>/dev/null)
want="$root/src/pages/01/script.txt:0: no page end (command page_end): the page never ends [Story_03_004_01_Scr.dat:0]
$root/src/pages/01/script.txt:4: event start defined again (first on line 8): this line is never used [Story_03_004_01_Scr.dat:2]
$root/src/pages/01/script.txt:9: event start: command show names object 7, which is not on the page [Story_03_004_01_Scr.dat:1]"
if [ "$out" = "$want" ]; then echo "ok   the source map found by itself"; else
  echo "FAIL source map: got:"; echo "$out"; failures=$((failures + 1)); fi
mv "$root/catalogue/03_004_source.json" "$work/map.json"
check source-map-given 1 "script.txt:9: event start: command show" -- \
  "$tool" lint "$story" 3 4 --source-map "$work/map.json"
check source-map-unreadable 2 "cannot read the source map $work/none.json" -- \
  "$tool" lint "$story" 3 4 --source-map "$work/none.json"
touch "$root/src/pages/01/script.txt"
check source-newer 1 "script.txt changed since the story was built" -- \
  "$tool" lint "$story" 3 4 --source-map "$work/map.json"

[ "$failures" -eq 0 ]
