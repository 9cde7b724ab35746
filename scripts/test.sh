#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything and runs every test headless
# (offscreen Qt, a private D-Bus session with a real gnome-keyring, temporary HOME), builds and checks
# the Debian packages (scripts/test-package.sh), then the whole
# suite again under AddressSanitizer + UndefinedBehaviorSanitizer and the server tests under
# ThreadSanitizer. Any sanitizer report fails its test.
#   scripts/test.sh [ctest arguments]        e.g. scripts/test.sh -R tst_server
#   MIRELO_SANITIZERS=0 scripts/test.sh      skips the sanitizer builds (a quick local run)
#   MIRELO_PACKAGES=0 scripts/test.sh        skips building and checking the Debian packages
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Each stage prints what it cost, so the CI time budget can be checked.
stage() {
    local name=$1 start=$SECONDS
    shift
    echo "== $name"
    "$@"
    echo "== $name: $((SECONDS - start)) s"
}

# The tests get a temporary HOME; the builds keep the real one (and with it the ccache).
TEST_HOME=$(mktemp -d)
trap 'rm -rf "$TEST_HOME"' EXIT
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$TEST_HOME/run" && chmod 700 "$TEST_HOME/run"

# ctest with the given arguments inside a private D-Bus session with an unlocked keyring.
# The keyring needs a non-empty unlock password, or it has no collection to write to.
in_session() {
    env HOME="$TEST_HOME" XDG_CONFIG_HOME="$TEST_HOME/.config" XDG_DATA_HOME="$TEST_HOME/.local/share" \
        XDG_CACHE_HOME="$TEST_HOME/.cache" XDG_RUNTIME_DIR="$TEST_HOME/run" QT_QPA_PLATFORM=offscreen \
        dbus-run-session -- sh -c '
          printf %s mirelo-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
          ctest "$@"
        ' ctest "$@"
}

stage "format check" bash scripts/check-format.sh

BUILD_DIR=${BUILD_DIR:-build}
stage "build" env CMAKE_ARGS="-DMIRELO_WERROR=ON ${CMAKE_ARGS:-}" BUILD_DIR="$BUILD_DIR" bash scripts/build.sh
stage "tests" in_session --test-dir "$BUILD_DIR" --output-on-failure -j2 "$@"
# The server once more with the real components: PostgreSQL, two instances, nginx.
stage "server stack tests" env HOME="$TEST_HOME" QT_QPA_PLATFORM=offscreen BUILD_DIR="$BUILD_DIR" bash scripts/test-stack.sh
# The Debian packages, checked with Debian's tools, installed, run and purged (as root).
if [ "${MIRELO_PACKAGES:-1}" != 0 ]; then
    stage "packages" env BUILD_DIR="$BUILD_DIR" bash scripts/test-package.sh
fi

if [ "${MIRELO_SANITIZERS:-1}" != 0 ]; then
    # Benchmarks are left out of the sanitizer builds (see CMakePresets.json).
    stage "asan-ubsan build" sh -c 'cmake --preset asan-ubsan >/dev/null && cmake --build --preset asan-ubsan -j2'
    stage "asan-ubsan tests" in_session --preset asan-ubsan "$@"
    stage "tsan build" sh -c 'cmake --preset tsan >/dev/null && cmake --build --preset tsan -j2'
    stage "tsan server tests" in_session --preset tsan "$@"
fi
