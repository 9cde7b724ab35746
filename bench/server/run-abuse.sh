#!/usr/bin/env bash
# bench_abuse against one mirelo-server (SQLite, production password cost): idle,
# trickling and kept-alive connections, 16 large uploads, 64 logins, 1,000 ranges;
# then the connection attack again through nginx (deploy/nginx.conf) in front of it;
# with MIXED=N, all of them at once for N seconds on a fresh instance at the end.
#   bench/server/run-abuse.sh [seconds of the connection attack]
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/stack-lib.sh
BUILD_DIR=${BUILD_DIR:-build}
export MIRELO_SERVER_BIN=${MIRELO_SERVER_BIN:-$PWD/$BUILD_DIR/server/mirelo-server}
BENCH=$PWD/$BUILD_DIR/bench/server/bench_abuse
SECONDS_OF_ATTACK=${1:-5}

stack_init "$(mktemp -d /tmp/mirelo-abuse.XXXXXX)"
trap 'stack_stop; rm -rf "$STACK_DIR"' EXIT

echo "== one instance, directly"
stack_start_server direct --db "$STACK_DIR/abuse.sqlite" --trusted-proxy 127.0.0.1
pid=${STACK_PIDS[-1]}
"$BENCH" --pid "$pid" --seconds "$SECONDS_OF_ATTACK" "http://127.0.0.1:$STACK_LAST_PORT/"

echo "== the same instance through nginx"
stack_make_cert
stack_start_nginx deploy/nginx.conf "$STACK_LAST_PORT"
"$BENCH" --pid "$pid" --scenario connections --seconds "$SECONDS_OF_ATTACK" "https://127.0.0.1:$STACK_NGINX_PORT/"

if [ -n "${MIXED:-}" ]; then
  echo "== everything at once for $MIXED s, one fresh instance"
  stack_start_server mixed --db "$STACK_DIR/mixed.sqlite"
  "$BENCH" --pid "${STACK_PIDS[-1]}" --scenario mixed --seconds "$MIXED" "http://127.0.0.1:$STACK_LAST_PORT/"
fi
