#!/usr/bin/env bash
# Builds the two Debian packages, mirelo and mirelo-server, with CPack (dependencies found by
# dpkg-shlibdeps), and renders the screenshots the AppStream metainfo names beside them.
#   scripts/package.sh   -> build-package/packages/mirelo_<version>-1_<arch>.deb,
#                           build-package/packages/mirelo-server_<version>-1_<arch>.deb,
#                           build-package/packages/screenshots/*.png (published at MIRELO_SCREENSHOT_URL)
# The programs are built in PACKAGE_BUILD_DIR (default build-package/) for the prefix /usr with
# Debian's hardening flags (dpkg-buildflags) and without tests; the screenshot programs come from
# BUILD_DIR (default build/), the test build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
PACKAGE_BUILD_DIR=${PACKAGE_BUILD_DIR:-build-package}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$PACKAGE_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DMIRELO_WERROR=OFF -DMIRELO_BUILD_TESTS=OFF -DMIRELO_BUILD_BENCH=OFF ${CMAKE_ARGS:-} >/dev/null
cmake --build "$PACKAGE_BUILD_DIR" -j"${JOBS:-2}" >/dev/null

out="$PACKAGE_BUILD_DIR/packages"
rm -rf "$out"
mkdir -p "$out/screenshots"
bash scripts/screenshot-window.sh "$out/screenshots/mirelo" >/dev/null
bash scripts/screenshot-calendar.sh "$out/screenshots/mirelo-calendar.png" >/dev/null
(cd "$PACKAGE_BUILD_DIR" && cpack -G DEB --config CPackConfig.cmake >/dev/null)
for file in "$out"/*.deb "$out"/screenshots/*.png; do
    echo "$(stat -c %s "$file") $file"
done
