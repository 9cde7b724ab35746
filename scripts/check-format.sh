#!/usr/bin/env bash
# Fails, listing the files, when a tracked C++ file differs from what .clang-format makes of it.
# Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format)}
# One run over all files; each finding is reported as "file:line:col: error: code should be clang-formatted".
if report=$(git ls-files -z '*.cpp' '*.h' | xargs -0 "$CLANG_FORMAT" --style=file --dry-run -Werror 2>&1); then
    echo "Formatting: all C++ files match .clang-format"
    exit 0
fi
echo "Not formatted by $CLANG_FORMAT (.clang-format):" >&2
grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
exit 1
