#!/usr/bin/env bash
# Renders the main window offscreen (month page with find and content panes, then the note
# editor, then the week, day and agenda views) with a throwaway local account and sample notes.
#   scripts/screenshot-window.sh [output-prefix]
#     -> <prefix>-window.png, <prefix>-editor.png, <prefix>-week.png, <prefix>-day.png, <prefix>-agenda.png
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${BUILD_DIR:-$repo/build}")"
prefix="$(realpath -m "${1:-mirelo}")"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$repo" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target window_screenshot -j2 >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
QT_QPA_PLATFORM=offscreen "$build/tests/app/window_screenshot" "$prefix" 2>/dev/null
echo "saved $prefix-window.png, $prefix-editor.png, $prefix-week.png, $prefix-day.png and $prefix-agenda.png"
