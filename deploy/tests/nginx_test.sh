#!/usr/bin/env bash
# The publisher's deployment on loopback: nginx in front (deploy/nginx/otogi.conf.in),
# serving the files under /data/ itself and handing /server/ to two otogi-server
# instances that share one store; then the reader's first evening against nginx's address,
# and a device's day (points, a purchase, a sticker pasted) checked against the store.
#
#   nginx_test.sh OTOGI OTOGI_SERVER CONTENT_DIR CONF_IN SCENARIO WORK_DIR [STORE]
#
# STORE is "sqlite" (the default: one SQLite file the instances share) or "postgresql" (a
# throw-away PostgreSQL cluster, tests/support/postgres_cluster.sh).
# Exit 77 (skipped) when nginx, or for "postgresql" the PostgreSQL server, is not installed.
set -u
if [ $# -lt 6 ]; then
  echo "usage: $0 OTOGI OTOGI_SERVER CONTENT_DIR CONF_IN SCENARIO WORK_DIR [sqlite|postgresql]" >&2
  exit 2
fi
otogi=$1 server=$2 content=$3 conf_in=$4 scenario=$5 work=$6 store_kind=${7:-sqlite}
nginx=$(command -v nginx || echo /usr/sbin/nginx)
if [ ! -x "$nginx" ]; then
  echo "SKIP nginx is not installed (scripts/setup installs it)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/nginx"
content=$(cd "$content" && pwd)

pids=()
pg_dir=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -f "$work/nginx/nginx.pid" ] && kill "$(cat "$work/nginx/nginx.pid")" 2>/dev/null
  wait 2>/dev/null
  [ -n "$pg_dir" ] && pg_cluster_stop "$pg_dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL $*"
  [ -f "$work/nginx/error.log" ] && tail -5 "$work/nginx/error.log"
  exit 1
}

# nginx in front of the instances: free_port, start_nginx_front.
. "$(dirname "$0")/../../tests/support/nginx_front.sh"

# The store the instances share, and a way to ask it a number.
case $store_kind in
  sqlite)
    store=$work/store.db
    store_query() { sqlite3 "$store" "$1"; }
    ;;
  postgresql)
    # shellcheck source=../../tests/support/postgres_cluster.sh
    source "$(dirname "$0")/../../tests/support/postgres_cluster.sh"
    # Under /tmp: as root the cluster runs as the postgres user, who must reach its folder.
    pg_dir=$(mktemp -d /tmp/otogi-pg-XXXXXX)
    pg_cluster_start "$pg_dir"
    status=$?
    if [ $status -eq 77 ]; then
      echo "SKIP the PostgreSQL server is not installed (scripts/setup installs it)"
      exit 77
    fi
    [ $status -eq 0 ] || fail "the PostgreSQL cluster did not start"
    store=$OTOGI_PG_URL
    psql=$(pg_cluster_bindir)/psql
    store_query() { "$psql" -X -q -t -A "$store" -c "$1"; }
    ;;
  *)
    echo "unknown store kind: $store_kind (sqlite or postgresql)" >&2
    exit 2
    ;;
esac

# Two instances on one store.
ports=()
for i in 1 2; do
  "$server" --content "$content" --store "$store" --listen 127.0.0.1:0 \
    >"$work/server$i.txt" 2>"$work/server$i.log" &
  pids+=($!)
  port=""
  for _ in $(seq 1 100); do
    port=$(sed -n 's/^otogi-server: listening on http:\/\/127.0.0.1:\([0-9]*\)\/$/\1/p' "$work/server$i.txt")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || fail "instance $i did not start: $(cat "$work/server$i.log")"
  ports+=("$port")
done

start_nginx_front "$conf_in" "$content" "$work/nginx" "${ports[@]}" 2>"$work/nginx-start.txt" ||
  fail "$(cat "$work/nginx-start.txt")"
base=$nginx_url
for _ in $(seq 1 100); do
  curl -s -o /dev/null "$base/server/health" && break
  sleep 0.1
done

# The health check reaches an instance; the static files come from nginx with their type,
# caching headers and ranges, byte for byte.
[ "$(curl -s "$base/server/health")" = ok ] || fail "the health check does not reach an instance"
thumb=data/tale/1/1/720_1280/thumb.png
headers=$(curl -s -D - -o "$work/thumb.png" "$base/$thumb")
cmp -s "$work/thumb.png" "$content/$thumb" || fail "$thumb is not the content's file"
grep -qi '^content-type: image/png' <<<"$headers" || fail "$thumb: $(grep -i content-type <<<"$headers")"
grep -qi '^cache-control: .*max-age=86400' <<<"$headers" || fail "$thumb: no caching header"
grep -qi '^etag:' <<<"$headers" || fail "$thumb: no ETag"
range=$(curl -s -o /dev/null -w '%{http_code} %{size_download}' -H 'Range: bytes=0-99' "$base/$thumb")
[ "$range" = "206 100" ] || fail "a range of $thumb gives $range"
script=data/tale/1/1/Script/Story_01_001_01_Scr.dat
curl -s -D - -o /dev/null "$base/$script" | grep -qi '^content-type: text/plain; charset=utf-8' ||
  fail "$script is not UTF-8 text"
seal=$(curl -s -o "$work/seal.png" -w '%{http_code} %{content_type}' "$base/data/seal/1/seal_pict_android.png")
[ "$seal" = "200 image/png" ] || fail "the sticker picture gives $seal"
cmp -s "$work/seal.png" "$content/seals/seal_1.png" || fail "the sticker picture is not the content's"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$base/data/tale/../../catalogue.json")" = 404 ] ||
  fail "a path outside the data folders is served"

# The reader's first evening, against nginx's address: the application needs no change.
"$otogi" --headless --server "$base/" --lang ja --data-dir "$work/device" --script "$scenario" \
  --screenshot-dir "$work/screenshots" --log "$work/device.log" >"$work/device.txt" 2>&1 ||
  fail "the reader's scenario: exit $? ($(grep -F 'otogi: ' "$work/device.txt" | tail -3))"
grep -q "status code :200" "$work/device.log" || fail "no reading report was answered"
# Both instances served the device: any instance answers any request.
for i in 1 2; do
  grep -q "getData.cgi\|readTale.cgi\|getTaleDataList.cgi" "$work/server$i.log" ||
    fail "instance $i served nothing"
done
# The story's files came from nginx, never through an instance.
grep -q " /data/" "$work/server1.log" "$work/server2.log" && fail "an instance served a story file"

# The reader's evening in the store: one user, 10 points for logging in and 5 for the
# reading, and every point in the ledger.
[ "$(store_query "SELECT COUNT(*) || ' ' || SUM(point) FROM users")" = "1 15" ] ||
  fail "the store after the reader's evening: $(store_query "SELECT master_id, point FROM users")"
[ "$(store_query "SELECT SUM(amount) FROM point_ledger")" = 15 ] || fail "the ledger does not add up"

# A device's day through nginx, its requests spread over both instances: three readings
# (5 points each, after 10 for logging in), a sticker bought for 20, pasted on the title.
dev="id=journey-device"
post() { curl -s -w '%{http_code}' --data-urlencode "$dev" "$@"; }
[ "$(curl -s -o /dev/null -w '%{http_code}' "$base/server/getData.cgi?$dev&lud=0")" = 200 ] ||
  fail "the device's first catalogue request"
for story in 1 2 3; do
  answer=$(post -d "pid=1&tid=$story" "$base/server/readTale.cgi")
  [ "$answer" = "$(printf '1\n5\n%d\n200' $((10 + 5 * story)))" ] || fail "reading $story: $answer"
done
bought=$(post -d "sid=1&p=20&n=1" "$base/server/purchaseSeal.cgi")
[ "$(sed -n 1,2p <<<"$bought" | tr '\n' ' ')" = "1 5 " ] || fail "the purchase: $bought"
having=$(sed -n 3p <<<"$bought")
[ "${having#*|}" = 1 ] || fail "the purchase gave no copy of sticker 1: $bought"
placed=$(post --data-urlencode 'mode=1|0|0|0|0' \
  --data-urlencode "sealData=${having%|*}|240|160|-45|1" "$base/server/registSeal.cgi")
[ "$placed" = "$(printf '1\n200')" ] || fail "the sticker's placement: $placed"
update=$(curl -s "$base/server/getData.cgi?$dev&lud=0")
grep -qx "[0-9]*||[A-Z0-9]*|0|5|0|0" <<<"$update" || fail "the user record: $(grep -A1 '^id|100' <<<"$update")"
grep -qx "$having" <<<"$update" || fail "the copy bought is not in the update"
grep -qx "1|0|0|0|0|${having%|*}|240|160|-45|1" <<<"$update" || fail "the placement is not in the update"
[ "$(store_query "SELECT point FROM users u JOIN devices d ON d.master_id = u.master_id WHERE d.device_id = 'journey-device'")" = 5 ] ||
  fail "the device's balance in the store"
[ "$(store_query "SELECT COUNT(*) FROM owned_seals")" = 1 ] || fail "copies in the store"

# One instance stops: the other answers everything.
kill "${pids[0]}"
wait "${pids[0]}" 2>/dev/null
for _ in 1 2 3 4; do
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$base/server/getData.cgi?id=after-stop&lud=0")" = 200 ] ||
    fail "a request after one instance stopped failed"
done
echo "PASS nginx serves the files, two instances share the $store_kind store, and the reader's way and a device's day work through it"
