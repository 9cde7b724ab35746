# Shared by run-stack.sh, test-stack.sh and the server benchmark: a private
# PostgreSQL cluster, mirelo-server instances and nginx, all on free loopback
# ports under one temporary folder. PostgreSQL refuses to run as root, so
# when started as root the cluster and nginx run as an unprivileged user.
# Source it; call stack_stop from an EXIT trap.

PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
STACK_USER=${STACK_USER:-postgres}
STACK_PIDS=()

stack_as_user() {
  if [ "$(id -u)" = 0 ]; then runuser -u "$STACK_USER" -- "$@"; else "$@"; fi
}

# A TCP port nobody listens on right now.
stack_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

stack_wait_port() { # port, seconds
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing listens on port $1" >&2
  return 1
}

# stack_init DIR: the folder everything lives in (owned by the stack user).
stack_init() {
  STACK_DIR=$1
  mkdir -p "$STACK_DIR"
  chmod 755 "$STACK_DIR"
  [ "$(id -u)" = 0 ] && chown "$STACK_USER" "$STACK_DIR"
  STACK_DB_PASSWORD_FILE=$STACK_DIR/db-password
  head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$STACK_DB_PASSWORD_FILE"
  chmod 600 "$STACK_DB_PASSWORD_FILE"
}

# Starts PostgreSQL; sets STACK_PG_PORT and STACK_DB_URL (without the password).
stack_start_postgres() {
  STACK_PG_PORT=$(stack_free_port)
  local pw=$STACK_DIR/pg-init-password
  cp "$STACK_DB_PASSWORD_FILE" "$pw"
  [ "$(id -u)" = 0 ] && chown "$STACK_USER" "$pw"
  stack_as_user "$PG_BIN/initdb" -D "$STACK_DIR/pg" -U mirelo --pwfile="$pw" -A scram-sha-256 -E UTF8 \
    --no-locale --no-sync >"$STACK_DIR/initdb.log" 2>&1
  rm -f "$pw"
  stack_as_user "$PG_BIN/pg_ctl" -D "$STACK_DIR/pg" -l "$STACK_DIR/postgres.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $STACK_PG_PORT -k $STACK_DIR -c max_connections=200 -c fsync=off" \
    start >/dev/null
  STACK_PG_STARTED=1
  PGPASSWORD=$(cat "$STACK_DB_PASSWORD_FILE") stack_as_user env PGPASSWORD="$(cat "$STACK_DB_PASSWORD_FILE")" \
    "$PG_BIN/createdb" -h 127.0.0.1 -p "$STACK_PG_PORT" -U mirelo mirelo
  STACK_DB_URL="postgresql://mirelo@127.0.0.1:$STACK_PG_PORT/mirelo"
}

# stack_start_server NAME ARGS...: one mirelo-server on a free port; sets STACK_LAST_PORT.
stack_start_server() {
  local name=$1
  shift
  STACK_LAST_PORT=$(stack_free_port)
  "$MIRELO_SERVER_BIN" --host 127.0.0.1 --port "$STACK_LAST_PORT" "$@" \
    >"$STACK_DIR/$name.out" 2>"$STACK_DIR/$name.log" &
  STACK_PIDS+=($!)
  stack_wait_port "$STACK_LAST_PORT" 30
}

# A self-signed certificate for 127.0.0.1 and localhost.
stack_make_cert() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=localhost" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -keyout "$STACK_DIR/tls.key" -out "$STACK_DIR/tls.crt" >/dev/null 2>&1
  chmod 644 "$STACK_DIR/tls.key"
}

# stack_start_nginx CONF UPSTREAM_PORT...: deploy/nginx.conf with this stack's
# ports and paths; sets STACK_NGINX_PORT (https).
stack_start_nginx() {
  local conf=$1
  shift
  STACK_NGINX_PORT=$(stack_free_port)
  local upstreams=""
  for port in "$@"; do upstreams+="        server 127.0.0.1:$port max_fails=3 fail_timeout=5s;\n"; done
  mkdir -p "$STACK_DIR/nginx/logs"
  sed -e "s|^.*# stack:upstream$|$upstreams|" \
      -e "s|listen [0-9]* ssl;.*# stack:listen|listen 127.0.0.1:$STACK_NGINX_PORT ssl;|" \
      -e "s|/etc/mirelo/tls/server.crt|$STACK_DIR/tls.crt|" \
      -e "s|/etc/mirelo/tls/server.key|$STACK_DIR/tls.key|" \
      -e "s|^user .*;|# user: as started|" \
      -e "s|/var/log/nginx/|$STACK_DIR/nginx/logs/|g" \
      -e "s|/var/lib/nginx/|$STACK_DIR/nginx/temp-|g" \
      -e "s|/run/nginx.pid|$STACK_DIR/nginx/nginx.pid|" \
      -e "/# stack:drop$/d" \
      "$conf" >"$STACK_DIR/nginx/nginx.conf"
  [ "$(id -u)" = 0 ] && chown -R "$STACK_USER" "$STACK_DIR/nginx"
  stack_as_user nginx -p "$STACK_DIR/nginx" -c "$STACK_DIR/nginx/nginx.conf" -t >"$STACK_DIR/nginx-test.log" 2>&1 \
    || { cat "$STACK_DIR/nginx-test.log" >&2; return 1; }
  stack_as_user nginx -p "$STACK_DIR/nginx" -c "$STACK_DIR/nginx/nginx.conf" -g 'daemon off;' \
    >"$STACK_DIR/nginx/stdout.log" 2>&1 &
  STACK_PIDS+=($!)
  STACK_NGINX_STARTED=1
  stack_wait_port "$STACK_NGINX_PORT" 20
}

stack_stop() {
  local pid
  if [ -n "${STACK_NGINX_STARTED:-}" ]; then
    # As root nginx runs under runuser, which does not pass a signal on: stop it by its own pid.
    if [ -s "$STACK_DIR/nginx/nginx.pid" ]; then kill "$(cat "$STACK_DIR/nginx/nginx.pid")" 2>/dev/null || true; fi
    STACK_NGINX_STARTED=
  fi
  for pid in "${STACK_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${STACK_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  STACK_PIDS=()
  if [ -n "${STACK_PG_STARTED:-}" ]; then
    stack_as_user "$PG_BIN/pg_ctl" -D "$STACK_DIR/pg" -m fast -w stop >/dev/null 2>&1 || true
    STACK_PG_STARTED=
  fi
}
