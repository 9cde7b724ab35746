#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Mirelo, skipping
# those already present. Runs apt only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build
  qt6-base-dev libqt6sql6-sqlite qt6-l10n-tools qt6-tools-dev qt6-svg-dev qt6-translations-l10n
  qtkeychain-qt6-dev libsecret-1-dev libsodium-dev libcpp-httplib-dev
  gnome-keyring dbus-daemon dbus-x11 xvfb xauth fonts-dejavu-core fonts-wqy-microhei sqlite3 libsqlite3-dev libical-dev imagemagick
  libqt6sql6-psql libpq-dev postgresql nginx openssl curl libcurl4-openssl-dev python3 tzdata
  clang-format clang-tidy ccache
  dpkg-dev file lintian appstream desktop-file-utils systemd man-db bash-completion strace
  # reminders: a real notification server for the delivery test
  dunst libnotify-bin
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
