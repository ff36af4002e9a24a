# Sourced by tests and benchmarks: a throw-away PostgreSQL cluster on loopback.
#
#   pg_cluster_start DIR   initdb into DIR (trust authentication, 127.0.0.1 only), start it
#                          on a free 127.0.0.1 port with its socket in DIR, create the role
#                          and the database "otogi", and export
#                          OTOGI_PG_URL=postgresql://otogi@127.0.0.1:PORT/otogi
#                          (and OTOGI_PG_PORT). Returns 77 when the PostgreSQL server is
#                          not installed (scripts/setup installs it), 1 when it fails.
#   pg_cluster_createdb DIR NAME
#                          one more database owned by "otogi" in the cluster of DIR, for a
#                          test that wants one of its own; prints its URL.
#   pg_cluster_halt DIR    stop it fast, keeping DIR (a test of the database going away)
#   pg_cluster_resume DIR  start a halted cluster again on its port
#   pg_cluster_stop DIR    stop it fast and remove DIR.
#
# As root the cluster runs as the postgres user (PostgreSQL refuses to run as root), and DIR
# becomes that user's. The server's log is DIR/server.log.

# The directory of the newest installed PostgreSQL server's programs.
pg_cluster_bindir() {
  local d best=""
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && [ -x "$d/postgres" ] || continue
    if [ -z "$best" ] || [ "$(basename "$(dirname "$d")")" -gt "$(basename "$(dirname "$best")")" ] 2>/dev/null; then
      best=$d
    fi
  done
  [ -n "$best" ] || return 1
  echo "$best"
}

# Runs a command as the cluster's owner: the postgres user under root, else the caller.
# (From /: the caller's folder may be one the postgres user cannot enter.)
pg_cluster_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

# Starts the cluster of DIR on PORT, waiting until it takes connections.
pg_cluster_launch() {
  local bin=$1 dir=$2 port=$3 sockets=$2
  # A socket path is limited to 107 bytes; a deep DIR gets none (everything uses TCP).
  [ ${#dir} -gt 80 ] && sockets=""
  # Durability is worth nothing in a throw-away cluster: no fsync keeps tests quick.
  pg_cluster_as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories='$sockets' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c shared_buffers=16MB -c max_connections=200" \
    start >"$dir/pg_ctl.log" 2>&1
}

pg_cluster_start() {
  local dir=$1 bin port attempt
  bin=$(pg_cluster_bindir) || {
    echo "SKIP the PostgreSQL server is not installed (scripts/setup installs it)" >&2
    return 77
  }
  rm -rf "$dir"
  mkdir -p "$dir" || return 1
  dir=$(cd "$dir" && pwd)
  if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
      echo "pg_cluster_start: running as root, but there is no postgres user to run the cluster" >&2
      return 1
    fi
    chown postgres: "$dir"
    if ! runuser -u postgres -- test -w "$dir"; then
      echo "pg_cluster_start: the postgres user cannot reach $dir (a parent folder is private)" >&2
      return 1
    fi
  fi
  if ! pg_cluster_as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 \
    --locale=C -N >"$dir/initdb.log" 2>&1; then
    echo "pg_cluster_start: initdb failed: $(tail -5 "$dir/initdb.log")" >&2
    return 1
  fi
  # Nobody but loopback connections, and the local socket of the test itself.
  printf '%s\n' 'local all all trust' 'host all all 127.0.0.1/32 trust' |
    pg_cluster_as_owner tee "$dir/data/pg_hba.conf" >/dev/null
  for attempt in 1 2 3 4 5; do
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if pg_cluster_launch "$bin" "$dir" "$port"; then
      break
    fi
    port=""
    # Another process may have taken the port between the probe and the start.
    grep -q "Address already in use" "$dir/server.log" 2>/dev/null || break
  done
  if [ -z "$port" ]; then
    echo "pg_cluster_start: the cluster did not start: $(tail -5 "$dir/server.log" 2>/dev/null)" >&2
    return 1
  fi
  echo "$port" >"$dir/port"
  if ! "$bin/psql" -X -q -h 127.0.0.1 -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 \
    -c "CREATE ROLE otogi LOGIN" -c "CREATE DATABASE otogi OWNER otogi" >"$dir/psql.log" 2>&1; then
    echo "pg_cluster_start: cannot create the otogi database: $(cat "$dir/psql.log")" >&2
    return 1
  fi
  export OTOGI_PG_PORT=$port
  export OTOGI_PG_URL="postgresql://otogi@127.0.0.1:$port/otogi"
  return 0
}

pg_cluster_createdb() {
  local dir=$1 name=$2 bin port
  bin=$(pg_cluster_bindir) || return 77
  port=$(cat "$dir/port") || return 1
  "$bin/psql" -X -q -h 127.0.0.1 -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 \
    -c "CREATE DATABASE \"$name\" OWNER otogi" >/dev/null || return 1
  echo "postgresql://otogi@127.0.0.1:$port/$name"
}

pg_cluster_halt() {
  local dir=$1 bin
  bin=$(pg_cluster_bindir) || return 77
  pg_cluster_as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
}

pg_cluster_resume() {
  local dir=$1 bin
  bin=$(pg_cluster_bindir) || return 77
  pg_cluster_launch "$bin" "$dir" "$(cat "$dir/port")"
}

pg_cluster_stop() {
  local dir=$1 bin
  if [ -f "$dir/data/PG_VERSION" ] && bin=$(pg_cluster_bindir); then
    pg_cluster_as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}
