#!/usr/bin/env bash
# Installs what is missing, builds Mirelo and starts it. When the settings point at no
# other web service, a local mirelo-server is started for it (data in the user's data dir).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
CMAKE_ARGS="-DMIRELO_BUILD_TESTS=OFF -DMIRELO_BUILD_BENCH=OFF ${CMAKE_ARGS:-}" BUILD_DIR=${BUILD_DIR:-build-app} bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build-app}

CONF="${XDG_CONFIG_HOME:-$HOME/.config}/Vantrel Software/Mirelo.conf"
REMOTE=$({ sed -n 's/^Server%20Remote%20Url=//p' "$CONF" 2>/dev/null || true; } | tail -n1)
REMOTE=${REMOTE:-http://127.0.0.1:8660/remote/}
SERVER_PID=
case "$REMOTE" in
  http://127.0.0.1:8660/*|http://localhost:8660/*)
    if ! (exec 3<>/dev/tcp/127.0.0.1/8660) 2>/dev/null; then
      "$BUILD_DIR/server/mirelo-server" --host 127.0.0.1 --port 8660 &
      SERVER_PID=$!
      trap '[ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null' EXIT
      sleep 0.5
    fi ;;
esac

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Mirelo on a virtual X server (xvfb-run)."
  xvfb-run -a -s '-screen 0 1600x1000x24' "$BUILD_DIR/src/app/mirelo"
else
  "$BUILD_DIR/src/app/mirelo"
fi
