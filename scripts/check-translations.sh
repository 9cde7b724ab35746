#!/usr/bin/env bash
# Fails when a translation misses a text of the program or keeps one the program no longer has.
# Runs lupdate on the sources into a temporary copy of each .ts (the files themselves stay
# untouched) and lists every unfinished, vanished or obsolete entry.
# Usage: check-translations.sh [source root] [lupdate]
set -euo pipefail
ROOT=$(cd "${1:-$(dirname "$0")/..}" && pwd)
LUPDATE=${2:-${LUPDATE:-/usr/lib/qt6/bin/lupdate}}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for ts in "$ROOT"/translations/*.ts; do
  copy="$work/$(basename "$ts")"
  cp "$ts" "$copy"
  # The copy sits elsewhere: lupdate is run from the root so the sources are found the same way.
  (cd "$ROOT" && "$LUPDATE" -locations none src -ts "$copy" >/dev/null)
  bad=$(python3 - "$copy" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
for context in re.findall(r"<context>(.*?)</context>", text, re.S):
    name = re.search(r"<name>(.*?)</name>", context, re.S).group(1)
    for message in re.findall(r"<message[^>]*>.*?</message>", context, re.S):
        kind = re.search(r'<translation[^>]*type="(unfinished|vanished|obsolete)"', message)
        if kind:
            source = re.search(r"<source>(.*?)</source>", message, re.S).group(1)
            print(f"{kind.group(1)}: {name}: {source}")
PY
)
  if [ -n "$bad" ]; then
    echo "$(basename "$ts"): not complete; run scripts/update-translations.sh and translate:"
    echo "$bad"
    status=1
  else
    echo "$(basename "$ts"): complete"
  fi
done
exit $status
