#!/usr/bin/env bash
# The news, the help and the SNS offer behind the parental gate, headless, against the
# content server with the demo pack, in a data folder made anew for the run:
#
#   news_help_sns_test.sh OTOGI OTOGI_SERVER CONTENT_DIR SCENARIO WORK_DIR LANG
#
# The headless host opens no browser: it logs each address it would open ("openUrl: ..."),
# and the checks read them there. Screenshots, the log and the output stay in WORK_DIR.
set -u
. "$(dirname "$0")/../../tests/support/content_server.sh"
if [ $# -lt 6 ]; then
  echo "usage: $0 OTOGI OTOGI_SERVER CONTENT_DIR SCENARIO WORK_DIR LANG" >&2
  exit 2
fi
otogi=$1 server=$2 content=$3 scenario=$4 work=$5 lang=$6
rm -rf "$work"
mkdir -p "$work"
log="$work/run.log"

fail() {
  echo "FAIL $*"
  exit 1
}

trap 'kill "$server_pid" 2>/dev/null || true' EXIT
start_content_server "$server" "$content" "$work"

"$otogi" --headless --server "$url" --lang "$lang" --data-dir "$work/data" --script "$scenario" \
  --screenshot-dir "$work/screenshots" --log "$log" >"$work/run.txt" 2>&1 ||
  fail "the scenario: exit $? ($(grep -F "otogi: " "$work/run.txt" | tail -3))"

opened() { grep -c "^openUrl: $1" "$log"; }
[ "$(opened 'https://otogi.example/news/kasajizo ')" = 1 ] ||
  fail "the news link was not opened exactly once after the gate"
[ "$(opened 'file://.*/help/help_')" = 1 ] || fail "the help was not opened exactly once"
[ "$(grep -c '^openUrl: ' "$log")" = 2 ] || fail "something else was opened: $(grep '^openUrl: ' "$log")"
# Three gates: the news link's and the help's, passed, and Twitter's, given up (nothing
# posted: no third address above).
[ "$(grep -c 'ParentalControl / start :: direction is' "$log")" = 3 ] ||
  fail "three gates were expected (news link, help, Twitter)"
echo "ok   news, help and SNS ($lang): $(find "$work/screenshots" -name '*.png' | wc -l) screenshots in $work/screenshots"
