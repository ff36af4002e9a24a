#!/usr/bin/env bash
# Accounts shared by devices, headless, against the content server with the demo pack; each
# device is a data folder of its own (its own device id):
#
#   accounts_test.sh OTOGI OTOGI_SERVER CONTENT_DIR SCENARIO_DIR WORK_DIR
#
# The server allows two devices per account. A friend's device starts once (a user with an
# invitation code). The first device (Japanese) registers a new account and invites nobody;
# the second (English) registers with the same user id, goes through the update and shows
# the same master id and points, then enters the friend's code once (points) and is refused
# the second time; the third (Japanese, switched to kanji) meets the limit, agrees to
# overwrite and takes the first device's place; its try with the friend's code is refused
# as used. The first device, started again, has forgotten the account.
#
# Afterwards the password is looked for everywhere it must not be: every file of every
# data folder (settings, database), the logs and outputs of every run, and the server's
# store. Screenshots, logs and outputs stay in WORK_DIR to be looked at.
set -u
. "$(dirname "$0")/../../tests/support/content_server.sh"
if [ $# -lt 5 ]; then
  echo "usage: $0 OTOGI OTOGI_SERVER CONTENT_DIR SCENARIO_DIR WORK_DIR" >&2
  exit 2
fi
otogi=$1 server=$2 content=$3 scenarios=$4 work=$5
password=momo2024
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "FAIL $*"
  exit 1
}

trap 'kill "$server_pid" 2>/dev/null || true' EXIT
start_content_server "$server" "$content" "$work" --max-devices 2

# One run: run NAME SCENARIO DEVICE LANG. The scenario's @FRIEND_CODE@ is filled in.
run() {
  local name=$1 scenario=$2 device=$3 lang=$4
  sed "s/@FRIEND_CODE@/${friend_code:-}/g" "$scenarios/$scenario.scenario" >"$work/$name.scenario"
  "$otogi" --headless --server "$url" --lang "$lang" --data-dir "$work/$device" \
    --script "$work/$name.scenario" --screenshot-dir "$work/screenshots/$name" \
    --log "$work/$name.log" >"$work/$name.txt" 2>&1
  local rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "FAIL $name ($scenario.scenario): exit $rc"
    grep -F "otogi: " "$work/$name.txt" | tail -5
    echo "(output in $work/$name.txt, log in $work/$name.log, screenshots in $work/screenshots/$name)"
    exit 1
  fi
}

# A value from a device's database: query DEVICE SQL.
query() {
  python3 - "$work/$1/otogi.db" "$2" <<'PY'
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchall()
print("\n".join("|".join(str(v) for v in row) for row in rows))
PY
}
setting() {
  python3 - "$work/$1/settings.json" "$2" <<'PY'
import json, sys
print(json.load(open(sys.argv[1])).get(sys.argv[2], ""))
PY
}
has_log() { grep -qF -- "$2" "$work/$1.log"; }

run friend friend friend ja
friend_code=$(query friend "SELECT invitaton_code FROM s_user")
[ -n "$friend_code" ] || fail "friend: no invitation code"

run first first_device device-1 ja
has_log first "USER_REGISTRATION" && fail "first: a message key was shown instead of its text"
[ "$(setting device-1 UDKeyUserName)" = "たろう&はな=" ] || fail "first: the user name was not stored"
[ "$(setting device-1 UDKeyUserID)" = taro01 ] || fail "first: the user id was not stored"
master=$(query device-1 "SELECT master_id FROM s_user")
points=$(query device-1 "SELECT point FROM s_user")
[ -n "$master" ] || fail "first: no user row"

run second second_device device-2 en
[ "$(query device-2 "SELECT master_id FROM s_user")" = "$master" ] ||
  fail "second: master id $(query device-2 "SELECT master_id FROM s_user"), not the account's $master"
has_log second "/server/getData.cgi" || fail "second: no catalogue update after the registration"
# The friend's code paid the account the invitation campaign's points.
[ "$(query device-2 "SELECT point FROM s_user")" -gt "$points" ] ||
  fail "second: the invitation brought no points ($(query device-2 "SELECT point FROM s_user"))"
[ "$(setting device-2 UDKeyDidInvtationRegistration)" = True ] ||
  fail "second: the invitation was not remembered"
[ "$(grep -c '/server/invitation.cgi' "$work/second.log")" -eq 1 ] ||
  fail "second: the second try reached the server"
account_points=$(query device-2 "SELECT point FROM s_user")

run third third_device device-3 ja
[ "$(query device-3 "SELECT master_id FROM s_user")" = "$master" ] || fail "third: not the account's master id"
[ "$(query device-3 "SELECT point FROM s_user")" = "$account_points" ] || fail "third: not the account's points"
[ "$(setting device-3 UDKeyTaleDispJapaneseKanjiTextMode)" = True ] || fail "third: kanji mode not stored"
has_log third "/server/userOverwrite.cgi" || fail "third: no overwrite request"
[ "$(setting device-3 UDKeyDidInvtationRegistration)" = "" ] ||
  fail "third: a refused code was remembered as registered"

run first_again first_device_again device-1 ja
[ "$(query device-1 "SELECT master_id FROM s_user")" != "$master" ] || fail "first again: still in the account"
[ "$(setting device-1 UDKeyUserName)" = "" ] || fail "first again: the account was not forgotten"

# With the desktop's keyring, where one can be started: a private D-Bus session with a
# fresh, unlocked gnome-keyring under a HOME of its own (nothing of the user's session is
# touched). The password goes in on registration and comes back on the next start.
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  khome="$work/keyring-home"
  mkdir -p "$khome/run" && chmod 700 "$khome/run"
  env -u DBUS_SESSION_BUS_ADDRESS HOME="$khome" XDG_DATA_HOME="$khome/data" \
    XDG_RUNTIME_DIR="$khome/run" OTOGI="$otogi" URL="$url" WORK="$work" SCENARIOS="$scenarios" \
    dbus-run-session -- sh -c '
      printf unlock | gnome-keyring-daemon --unlock --components=secrets --foreground \
        >/dev/null 2>&1 &
      daemon=$!
      sleep 1
      rc=0
      for name in keyring_register keyring_reopen; do
        "$OTOGI" --headless --server "$URL" --lang ja --data-dir "$WORK/device-k" \
          --script "$SCENARIOS/$name.scenario" --screenshot-dir "$WORK/screenshots/$name" \
          --log "$WORK/$name.log" >"$WORK/$name.txt" 2>&1 || rc=1
      done
      kill "$daemon"
      wait
      exit $rc' || fail "keyring: a run failed (see $work/keyring_*.txt)"
  if has_log keyring_register "kept by the Secret Service"; then
    has_log keyring_reopen "kept by the Secret Service" || fail "keyring: not used on the second start"
    has_log keyring_reopen "cannot read the password" && fail "keyring: the password did not come back"
    [ "$(setting device-k UDKeyUserID)" = hana02 ] || fail "keyring: the account was not stored"
  else
    echo "keyring: no Secret Service could be started here; that part was skipped"
  fi
fi

# The password: nowhere in the clear.
kill "$server_pid" 2>/dev/null
wait "$server_pid" 2>/dev/null
found=$(grep -rlF --exclude='*.scenario' --exclude='*.png' -- "$password" "$work" 2>/dev/null)
[ -z "$found" ] || fail "the password is in the clear in: $found"
python3 - "$work/server.db" "$password" <<'PY' || fail "the server's store holds the password"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'").fetchall():
    for row in db.execute("SELECT * FROM " + table).fetchall():
        if any(sys.argv[2] in str(v) for v in row):
            sys.exit(1)
hashes = [h for (h,) in db.execute("SELECT password_hash FROM accounts")]
sys.exit(0 if hashes and all(h.startswith("$argon2id$") for h in hashes) else 1)
PY
echo "accounts: the account is shared by its devices, the limit and the invitation hold; screenshots in $work/screenshots"
