#!/usr/bin/env bash
# The publisher's deployment on loopback: nginx in front (deploy/nginx/otogi.conf.in),
# serving the files under /data/ itself and handing /server/ to two otogi-server
# instances that share one store; then the reader's first evening against nginx's address.
#
#   nginx_test.sh OTOGI OTOGI_SERVER CONTENT_DIR CONF_IN SCENARIO WORK_DIR
#
# Exit 77 (skipped) when nginx is not installed.
set -u
if [ $# -lt 6 ]; then
  echo "usage: $0 OTOGI OTOGI_SERVER CONTENT_DIR CONF_IN SCENARIO WORK_DIR" >&2
  exit 2
fi
otogi=$1 server=$2 content=$3 conf_in=$4 scenario=$5 work=$6
nginx=$(command -v nginx || echo /usr/sbin/nginx)
if [ ! -x "$nginx" ]; then
  echo "SKIP nginx is not installed (scripts/setup installs it)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/nginx"
content=$(cd "$content" && pwd)

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -f "$work/nginx/nginx.pid" ] && kill "$(cat "$work/nginx/nginx.pid")" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "FAIL $*"
  [ -f "$work/nginx/error.log" ] && tail -5 "$work/nginx/error.log"
  exit 1
}

# nginx in front of the instances: free_port, start_nginx_front.
. "$(dirname "$0")/../../tests/support/nginx_front.sh"

# Two instances on one store.
ports=()
for i in 1 2; do
  "$server" --content "$content" --store "$work/store.db" --listen 127.0.0.1:0 \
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

# One instance stops: the other answers everything.
kill "${pids[0]}"
wait "${pids[0]}" 2>/dev/null
for _ in 1 2 3 4; do
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$base/server/getData.cgi?id=after-stop&lud=0")" = 200 ] ||
    fail "a request after one instance stopped failed"
done
echo "PASS nginx serves the files, two instances share the store, and the reader's way works through it"
