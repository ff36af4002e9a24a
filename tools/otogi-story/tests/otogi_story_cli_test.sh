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
if [ "$rc" = 0 ] && [ -z "$out" ]; then echo "ok   clean story"; else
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

[ "$failures" -eq 0 ]
