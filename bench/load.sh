#!/usr/bin/env bash
# The content server under load, on loopback (bench_load; bench/README.md has the figures).
#
#   bench/load.sh [BUILD_DIR] [--devices N] [--connections N] [--stories N]
#                 [--rounds N] [--seconds S] [--only postgresql,sqlite,ratio] [--smoke]
#
# Sets up in a temporary folder, on free ports, and tears down again:
#   postgresql  a throw-away PostgreSQL cluster, two otogi-server instances on it and nginx
#               in front (deploy/nginx/otogi.conf.in): N devices' day against nginx, the
#               store checked with psql (skipped where PostgreSQL is missing)
#   sqlite      one otogi-server on its SQLite store: the same day against it, the store
#               checked with sqlite3
#   ratio       one otogi-server and nginx serving the same bytes: a story script, a page
#               picture, the whole catalogue and an update's catalogue answer (a file holding
#               the bytes the server answered), at 1 and 64 kept-alive connections; with
#               postgresql, the two catalogue answers of an instance on PostgreSQL too
# --smoke: a handful of devices against one SQLite instance and a short ratio of that
# instance against itself (seconds; the CTest bench_load_smoke).
# Exit status 1 when a run had errors or a store did not hold what the devices were told.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build=$(cd "$1" && pwd)
  shift
fi
devices=1000 connections=64 stories=2 rounds=5 seconds=2 only=postgresql,sqlite,ratio smoke=0
while [ $# -gt 0 ]; do
  case $1 in
    --devices) devices=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --stories) stories=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --smoke) smoke=1; shift ;;
    *) echo "load.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ "$smoke" = 1 ]; then
  devices=5 connections=3 stories=2 only=smoke
fi
driver=$build/bench/bench_load
server=$build/server/otogi-server
content=$build/content
for f in "$driver" "$server" "$content/catalogue.json"; do
  [ -e "$f" ] || { echo "load.sh: $f is missing (ninja -C $build bench_load)" >&2; exit 2; }
done
wants() { case ",$only," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }

work=$(mktemp -d "${TMPDIR:-/tmp}/otogi-load.XXXXXX")
# As root, the PostgreSQL cluster runs as the postgres user, who must reach its folder.
chmod 711 "$work"
. "$root/tests/support/content_server.sh"
. "$root/tests/support/nginx_front.sh"
pids=()
pg_dir="" pg_server_url=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null
  for d in "$work"/*/nginx; do [ -d "$d" ] && stop_nginx_front "$d"; done
  [ -n "$pg_dir" ] && pg_cluster_stop "$pg_dir" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
status=0
say() { printf '\n== %s\n' "$*"; }
# One instance on the store STORE (a path or a postgresql:// address), output in DIR; sets
# url and appends its pid. The helper's own --store is overridden by the later one.
instance() {
  mkdir -p "$1"
  start_content_server "$server" "$content" "$1" --quiet --store "$2"
  pids+=("$server_pid")
}
day() {
  "$driver" day --content "$content" --devices "$devices" --connections "$connections" \
    --stories "$stories" "$@" || status=1
}
echo "load.sh: $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg); $devices devices," \
  "$connections at a time, $stories stories each"

if wants postgresql; then
  say "PostgreSQL: two instances behind nginx"
  pg_rc=77
  if [ -f "$root/tests/support/postgres_cluster.sh" ]; then
    . "$root/tests/support/postgres_cluster.sh"
    pg_dir=$work/pg
    pg_cluster_start "$pg_dir"
    pg_rc=$?
  fi
  if [ "$pg_rc" = 0 ]; then
    instance "$work/pg1" "$OTOGI_PG_URL"
    pg_server_url=$url
    port1=${url##*:}; port1=${port1%%/*}
    instance "$work/pg2" "$OTOGI_PG_URL"
    port2=${url##*:}; port2=${port2%%/*}
    if start_nginx_front "$root/deploy/nginx/otogi.conf.in" "$content" "$work/front/nginx" \
      "$port1" "$port2"; then
      day --base "$nginx_url/" --label "PostgreSQL, 2 instances behind nginx" \
        --check-psql "$OTOGI_PG_URL"
    else
      status=1
    fi
  elif [ "$pg_rc" = 77 ]; then
    echo "skipped: PostgreSQL is not installed, or otogi-server has no PostgreSQL store yet"
  else
    echo "FAIL the PostgreSQL cluster did not start"
    status=1
  fi
fi

if wants sqlite || wants smoke; then
  say "SQLite: one instance"
  instance "$work/sqlite" "$work/sqlite/server.db"
  day --base "$url" --label "SQLite, 1 instance" --check-sqlite "$work/sqlite/server.db"
fi

if wants smoke; then
  # The ratio mode against the instance itself: it must run and find no errors.
  file=$url/data/tale/1/1/Script/Story_01_001_01_Scr.dat
  "$driver" ratio --connections 1,2 --rounds 2 --seconds 0.2 script "$file" "$file" || status=1
fi

if wants ratio; then
  say "otogi-server against nginx serving the same bytes"
  mkdir -p "$work/ratio"
  instance "$work/ratio" "$work/ratio/server.db"
  server_url=$url
  # nginx's content folder: the built content's story folders and sticker pictures, and the
  # catalogue answers as files of their own.
  web=$work/ratio/web
  mkdir -p "$web/data/tale/bench"
  for d in "$content"/data/tale/*; do ln -s "$d" "$web/data/tale/$(basename "$d")"; done
  ln -s "$content/seals" "$web/seals"
  # A device's second whole catalogue (its login points were announced by the first), and
  # an update with nothing new. Each connection of the driver is a device of its own
  # ({c}, its number), whose first answer is taken before the clock starts.
  catalogue="server/getData.cgi?id=ratio-device-0&lud=0"
  curl -sf -o /dev/null "$server_url$catalogue" &&
    curl -sf -o "$web/data/tale/bench/catalogue.txt" "$server_url$catalogue" || {
    echo "FAIL the catalogue answer"; exit 1; }
  since=$(tail -n 1 "$web/data/tale/bench/catalogue.txt")
  update="server/getData.cgi?id=ratio-device-0&lud=$since"
  curl -sf -o "$web/data/tale/bench/update.txt" "$server_url$update" || {
    echo "FAIL the update's catalogue answer"; exit 1; }
  # The same two answers from an instance on PostgreSQL, when that configuration ran.
  pg_cases=()
  if [ -n "$pg_server_url" ]; then
    curl -sf -o /dev/null "$pg_server_url$catalogue" &&
      curl -sf -o "$web/data/tale/bench/catalogue-pg.txt" "$pg_server_url$catalogue" || {
      echo "FAIL the catalogue answer on PostgreSQL"; exit 1; }
    pg_update="server/getData.cgi?id=ratio-device-0&lud=$(tail -n 1 "$web/data/tale/bench/catalogue-pg.txt")"
    curl -sf -o "$web/data/tale/bench/update-pg.txt" "$pg_server_url$pg_update" || {
      echo "FAIL the update's catalogue answer on PostgreSQL"; exit 1; }
    pg_cases=(catalogue-whole-pg "${pg_server_url}${catalogue/-0/-\{c\}}" "@NGINX@/catalogue-pg.txt"
      catalogue-update-pg "${pg_server_url}${pg_update/-0/-\{c\}}" "@NGINX@/update-pg.txt")
  fi
  port=${server_url##*:}; port=${port%%/*}
  if start_nginx_front "$root/deploy/nginx/otogi.conf.in" "$web" "$work/ratio/nginx" "$port"; then
    script=data/tale/1/1/Script/Story_01_001_01_Scr.dat
    page=data/tale/1/1/720_1280/Story_01_001_01_Page.jpg
    "$driver" ratio --rounds "$rounds" --seconds "$seconds" \
      story-script "$server_url$script" "$nginx_url/$script" \
      story-page "$server_url$page" "$nginx_url/$page" \
      catalogue-whole "${server_url}${catalogue/-0/-\{c\}}" "$nginx_url/data/tale/bench/catalogue.txt" \
      catalogue-update "${server_url}${update/-0/-\{c\}}" "$nginx_url/data/tale/bench/update.txt" \
      "${pg_cases[@]//@NGINX@/$nginx_url/data/tale/bench}" || status=1
  else
    status=1
  fi
fi
exit $status
