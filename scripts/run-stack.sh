#!/usr/bin/env bash
# Starts the whole service on this machine for trying it: a private PostgreSQL
# cluster, two mirelo-server instances on it, and nginx in front with a
# self-signed certificate (deploy/nginx.conf). Everything lives in a temporary
# folder and stops with Ctrl-C.
#
# Point the client's "Server Remote Url" at the printed https address. The
# certificate is self-signed: make the client trust it (for example by adding
# it to the system's certificates) or the connection is refused.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/stack-lib.sh

MIRELO_SERVER_BIN=${MIRELO_SERVER_BIN:-$PWD/build/server/mirelo-server}
[ -x "$MIRELO_SERVER_BIN" ] || { echo "build mirelo-server first (scripts/build.sh)" >&2; exit 1; }

stack_init "$(mktemp -d /tmp/mirelo-stack.XXXXXX)"
trap 'stack_stop; rm -rf "$STACK_DIR"' EXIT
trap 'exit 0' INT TERM

stack_start_postgres
ports=()
for name in instance1 instance2; do
  stack_start_server "$name" --db "$STACK_DB_URL" --db-password-file "$STACK_DB_PASSWORD_FILE" \
    --trusted-proxy 127.0.0.1
  ports+=("$STACK_LAST_PORT")
done
stack_make_cert
stack_start_nginx deploy/nginx.conf "${ports[@]}"

cat <<INFO
PostgreSQL:        $STACK_DB_URL (password in $STACK_DB_PASSWORD_FILE)
mirelo-server:     http://127.0.0.1:${ports[0]}/ and http://127.0.0.1:${ports[1]}/
Server Remote Url: https://127.0.0.1:$STACK_NGINX_PORT/remote/
Certificate:       $STACK_DIR/tls.crt
Logs:              $STACK_DIR
Ctrl-C stops everything.
INFO
wait
