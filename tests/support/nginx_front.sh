# Sourced by the scripts that put nginx in front of otogi-server instances on loopback, with
# the publisher's configuration (deploy/nginx/otogi.conf.in).
#
#   free_port
#       prints a free loopback port (nginx cannot pick one itself)
#   start_nginx_front CONF_IN CONTENT NGINX_DIR PORT...
#       fills the configuration in for the instances on the loopback PORTs, nginx serving
#       the files of CONTENT, its configuration, logs and pid in NGINX_DIR (made when
#       missing), and starts it; sets nginx_url (http://127.0.0.1:PORT) once it answers.
#       Returns 1 with the reason on stderr when nginx refuses the configuration or does not
#       start, 77 when nginx is not installed.
#   stop_nginx_front NGINX_DIR
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_nginx_front() {
  local conf_in=$1 content=$2 dir=$3
  shift 3
  local nginx
  nginx=$(command -v nginx || echo /usr/sbin/nginx)
  if [ ! -x "$nginx" ]; then
    echo "nginx is not installed (scripts/setup installs it)" >&2
    return 77
  fi
  mkdir -p "$dir"
  local listen servers="" port
  listen=$(free_port)
  for port in "$@"; do
    servers="$servers server 127.0.0.1:$port max_fails=2 fail_timeout=5s;"
  done
  sed -e "s|@LISTEN@|127.0.0.1:$listen|" -e "s|@CONTENT@|$content|g" -e "s|@PREFIX@|$dir|g" \
    -e "s|@SERVERS@|$servers|" "$conf_in" >"$dir/nginx.conf"
  # As root, nginx's workers would drop to a user who cannot read a private work folder.
  if [ "$(id -u)" -eq 0 ]; then
    sed -i '1i user root;' "$dir/nginx.conf"
  fi
  if ! "$nginx" -t -q -p "$dir" -c "$dir/nginx.conf" 2>"$dir/test.txt"; then
    echo "nginx refuses the configuration: $(cat "$dir/test.txt")" >&2
    return 1
  fi
  if ! "$nginx" -p "$dir" -c "$dir/nginx.conf" 2>>"$dir/test.txt"; then
    echo "nginx did not start: $(cat "$dir/test.txt")" >&2
    return 1
  fi
  nginx_url="http://127.0.0.1:$listen"
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "$nginx_url/" && return 0
    sleep 0.1
  done
  echo "nginx does not answer on $nginx_url" >&2
  return 1
}

stop_nginx_front() {
  local pid_file=$1/nginx.pid
  if [ -f "$pid_file" ]; then
    kill "$(cat "$pid_file")" 2>/dev/null || true
    # nginx removes its pid file when its workers are gone.
    for _ in $(seq 1 50); do
      [ -f "$pid_file" ] || return 0
      sleep 0.1
    done
  fi
  return 0
}
