#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless:
# offscreen Qt, a private D-Bus session with a real gnome-keyring, temporary HOME.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
CMAKE_ARGS="-DMIRELO_WERROR=ON ${CMAKE_ARGS:-}" bash scripts/build.sh

BUILD_DIR=${BUILD_DIR:-build}
TEST_HOME=$(mktemp -d)
trap 'rm -rf "$TEST_HOME"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export HOME="$TEST_HOME" XDG_CONFIG_HOME="$TEST_HOME/.config" XDG_DATA_HOME="$TEST_HOME/.local/share" \
       XDG_CACHE_HOME="$TEST_HOME/.cache" XDG_RUNTIME_DIR="$TEST_HOME/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# The keyring needs a non-empty unlock password, or it has no collection to write to.
dbus-run-session -- sh -c '
  printf %s mirelo-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  ctest --test-dir "$0" --output-on-failure -j2 "$@"
' "$BUILD_DIR" "$@"

# The server once more with the real components: PostgreSQL, two instances, nginx.
BUILD_DIR="$BUILD_DIR" bash scripts/test-stack.sh
