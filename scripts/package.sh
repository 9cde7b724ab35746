#!/usr/bin/env bash
# Builds the two Debian packages, mirelo and mirelo-server, with CPack (dependencies found by
# dpkg-shlibdeps), and renders the screenshots the AppStream metainfo names beside them.
#   scripts/package.sh        -> build/packages/mirelo_<version>-1_<arch>.deb,
#                                build/packages/mirelo-server_<version>-1_<arch>.deb,
#                                build/packages/screenshots/*.png (to publish at MIRELO_SCREENSHOT_URL)
# BUILD_DIR selects the build folder (default build/); it is configured for the prefix /usr.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
export BUILD_DIR
CMAKE_ARGS="-DCMAKE_INSTALL_PREFIX=/usr ${CMAKE_ARGS:-}" bash scripts/build.sh

out="$BUILD_DIR/packages"
rm -rf "$out"
mkdir -p "$out/screenshots"
bash scripts/screenshot-window.sh "$out/screenshots/mirelo" >/dev/null
bash scripts/screenshot-calendar.sh "$out/screenshots/mirelo-calendar.png" >/dev/null
(cd "$BUILD_DIR" && cpack -G DEB --config CPackConfig.cmake >/dev/null)
ls -l "$out"/*.deb "$out"/screenshots/*.png | awk '{print $5, $9}'
