#!/usr/bin/env bash
# bench_server against mirelo-server on SQLite (one instance) and on PostgreSQL
# (two instances, called directly so the figures are the servers', not nginx's).
#   bench/server/run-bench.sh [requests per client]
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/stack-lib.sh
BUILD_DIR=${BUILD_DIR:-build}
export MIRELO_SERVER_BIN=${MIRELO_SERVER_BIN:-$PWD/$BUILD_DIR/server/mirelo-server}
BENCH=$PWD/$BUILD_DIR/bench/server/bench_server
REQUESTS=${1:-500}

stack_init "$(mktemp -d /tmp/mirelo-bench.XXXXXX)"
trap 'stack_stop; rm -rf "$STACK_DIR"' EXIT

echo "== SQLite"
stack_start_server sqlite --db "$STACK_DIR/bench.sqlite"
"$BENCH" --requests "$REQUESTS" "http://127.0.0.1:$STACK_LAST_PORT/"
stack_stop

echo "== PostgreSQL"
stack_start_postgres
urls=()
for name in pg1 pg2; do
  stack_start_server "$name" --db "$STACK_DB_URL" --db-password-file "$STACK_DB_PASSWORD_FILE"
  urls+=("http://127.0.0.1:$STACK_LAST_PORT/")
done
"$BENCH" --requests "$REQUESTS" "${urls[@]}"
