#!/usr/bin/env bash
# The server tests with the real components: a private PostgreSQL cluster,
# two mirelo-server instances on it and nginx in front (TLS, deploy/nginx.conf).
# - the protocol suite through nginx, over https, spread over both instances;
# - the concurrency test against both instances;
# - the hardening tests with servers of their own on PostgreSQL;
# - list pages from where earlier pages ended, on one instance and over both.
# Called by scripts/test.sh after ctest; BUILD_DIR as there.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/stack-lib.sh

BUILD_DIR=${BUILD_DIR:-build}
export MIRELO_SERVER_BIN=${MIRELO_SERVER_BIN:-$PWD/$BUILD_DIR/server/mirelo-server}
TESTS=$PWD/$BUILD_DIR/tests/server
for bin in "$MIRELO_SERVER_BIN" "$TESTS/tst_serverprotocol" "$TESTS/tst_serverconcurrency" "$TESTS/tst_serverhardening" \
  "$TESTS/tst_servernotebatch" "$TESTS/tst_serverlistcursor"; do
  [ -x "$bin" ] || { echo "test-stack: missing $bin" >&2; exit 1; }
done
if ! command -v nginx >/dev/null || [ ! -x "$PG_BIN/initdb" ]; then
  echo "test-stack: nginx or PostgreSQL is not installed (scripts/install-deps.sh)" >&2
  exit 1
fi

stack_init "$(mktemp -d /tmp/mirelo-test-stack.XXXXXX)"
failed=0
cleanup() {
  stack_stop
  [ "$failed" = 0 ] && rm -rf "$STACK_DIR" || echo "test-stack: logs kept in $STACK_DIR" >&2
}
trap cleanup EXIT

SECONDS=0
stack_start_postgres
ports=()
for name in instance1 instance2; do
  MIRELO_SERVER_FAST_PWHASH=1 stack_start_server "$name" --db "$STACK_DB_URL" \
    --db-password-file "$STACK_DB_PASSWORD_FILE" --trusted-proxy 127.0.0.1
  ports+=("$STACK_LAST_PORT")
done
stack_make_cert
# The suite registers and logs in far faster than a person; the login zone is widened for it.
sed 's|rate=2r/s; # stack:rate|rate=500r/s; # stack:rate|' deploy/nginx.conf >"$STACK_DIR/nginx-test.conf"
stack_start_nginx "$STACK_DIR/nginx-test.conf" "${ports[@]}"
echo "test-stack: PostgreSQL, 2 instances and nginx up in ${SECONDS}s"

export MIRELO_TEST_DB=$STACK_DB_URL MIRELO_TEST_DB_PASSWORD_FILE=$STACK_DB_PASSWORD_FILE QT_QPA_PLATFORM=offscreen
run() {
  local name=$1
  shift
  local start=$SECONDS
  if "$@" >"$STACK_DIR/$name.txt" 2>&1; then
    echo "test-stack: $name passed ($((SECONDS - start))s)"
  else
    failed=1
    echo "test-stack: $name FAILED" >&2
    grep -E '^(FAIL|   Loc|   Actual|   Expected|Totals)' "$STACK_DIR/$name.txt" >&2 || tail -20 "$STACK_DIR/$name.txt" >&2
  fi
}
run protocol-through-nginx env MIRELO_TEST_SERVER_URL="https://127.0.0.1:$STACK_NGINX_PORT/" \
  MIRELO_TEST_CA_FILE="$STACK_DIR/tls.crt" "$TESTS/tst_serverprotocol"
run concurrency-two-instances env MIRELO_TEST_INSTANCE_URLS="http://127.0.0.1:${ports[0]}/,http://127.0.0.1:${ports[1]}/" \
  "$TESTS/tst_serverconcurrency"
run hardening-on-postgresql "$TESTS/tst_serverhardening"
run note-batch-on-postgresql "$TESTS/tst_servernotebatch"
run list-cursor-on-postgresql "$TESTS/tst_serverlistcursor"
# Pages and changes spread over both instances: each keeps its own places in a listing.
run list-cursor-two-instances env MIRELO_TEST_SERVER_URL="https://127.0.0.1:$STACK_NGINX_PORT/" \
  MIRELO_TEST_CA_FILE="$STACK_DIR/tls.crt" "$TESTS/tst_serverlistcursor"
# nginx neither serves parts of an answer nor passes a Range header on.
range_code=$(curl -s --cacert "$STACK_DIR/tls.crt" -H 'Range: bytes=0-0,0-1,1-1' -o "$STACK_DIR/range.txt" \
  -w '%{http_code}' "https://127.0.0.1:$STACK_NGINX_PORT/health" || true)
if [ "$range_code" = 200 ] && [ "$(cat "$STACK_DIR/range.txt")" = ok ]; then
  echo "test-stack: ranges through nginx passed"
else
  failed=1
  echo "test-stack: ranges through nginx FAILED (status $range_code)" >&2
fi
# Both instances took part in the suite.
for name in instance1 instance2; do
  calls=$(grep -c ' action=' "$STACK_DIR/$name.log" || true)
  echo "test-stack: $name answered $calls calls"
  [ "$calls" -gt 0 ] || { failed=1; echo "test-stack: $name answered nothing" >&2; }
done
echo "test-stack: done in ${SECONDS}s"
exit "$failed"
