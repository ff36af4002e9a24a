#!/usr/bin/env bash
# An author's preview without --data-dir works in a fresh folder of its own and leaves
# nothing behind when it ends, whether its scenario passes or fails; the story files it
# linked stay where they were.
#
#   story_tempdir_test.sh OTOGI STORY_DIR PACK STORY
set -u
otogi=$1 story_dir=$2 pack=$3 story=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/support/cli_check.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
files_before=$(ls "$story_dir" | wc -l)

printf 'until-scene StoryScene 20\nquit\n' >"$work/ok.scenario"
check preview-passes 0 "" -- env TMPDIR="$work/tmp" "$otogi" --headless --story "$story_dir" \
  "$pack" "$story" --script "$work/ok.scenario"
printf 'until-scene NoSuchScene 1\n' >"$work/fail.scenario"
check preview-fails 1 "" -- env TMPDIR="$work/tmp" "$otogi" --headless --story "$story_dir" \
  "$pack" "$story" --script "$work/fail.scenario"

left=$(ls -A "$work/tmp")
[ -z "$left" ] && echo "ok   no folder left behind" ||
  { echo "FAIL left behind in \$TMPDIR: $left"; failures=$((failures + 1)); }
[ "$(ls "$story_dir" | wc -l)" -eq "$files_before" ] && echo "ok   story files kept" ||
  { echo "FAIL the story folder changed"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ]
