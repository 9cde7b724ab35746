#!/usr/bin/env bash
# Renders the calendar's month page offscreen, with a few sample notes and the lunar labels on,
# and saves it as a PNG.
#   scripts/screenshot-calendar.sh [output.png] [yyyy-MM] [width] [height] [notes]
# notes > 0 fills the account with that many notes instead, spread over three years around the
# month (10000: an account of real size, about nine notes a day).
# BUILD_DIR selects the build directory (default: build/ in the repository); it is configured
# when it does not exist yet. Only the small screenshot program and its libraries are built.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${BUILD_DIR:-$repo/build}")"
output="$(realpath -m "${1:-calendar.png}")"
month="${2:-2026-12}"
width="${3:-1200}"
height="${4:-800}"
notes="${5:-0}"

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build" --target calendar_screenshot -j2 >/dev/null

# Lunar labels are Chinese characters: without a CJK font they show as empty boxes.
if command -v fc-list >/dev/null && [ -z "$(fc-list :lang=zh 2>/dev/null)" ]; then
  echo "note: no Chinese font installed (Debian: fonts-wqy-microhei); lunar labels will show as boxes" >&2
fi

program="$(find "$build" -type f -name calendar_screenshot -perm -u+x | head -n 1)"
[ -n "$program" ] || { echo "calendar_screenshot was not built" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen "$program" "$output" "$month" "$width" "$height" "$notes" 2>/dev/null
