# Sourced by the end-to-end scripts: starts otogi-server for a test on a free loopback port.
#
#   start_content_server SERVER CONTENT WORK_DIR [EXTRA ARGUMENTS...]
#
# Its store is WORK_DIR/server.db and its output WORK_DIR/server.txt. Sets server_pid and
# url (the address it printed); exits the script with a FAIL line when it does not start.
# The caller stops it (kill "$server_pid"), usually from its EXIT trap.
start_content_server() {
  local exe=$1 content=$2 work=$3
  shift 3
  "$exe" --content "$content" --store "$work/server.db" --listen 127.0.0.1:0 "$@" \
    >"$work/server.txt" 2>&1 &
  server_pid=$!
  url=""
  for _ in $(seq 1 100); do
    url=$(sed -n 's/^otogi-server: listening on \(http:[^ ]*\)$/\1/p' "$work/server.txt" | head -n 1)
    [ -n "$url" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL the content server did not start: $(cat "$work/server.txt")"
  exit 1
}
