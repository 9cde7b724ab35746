#!/usr/bin/env bash
# Collects the translatable texts of the program into translations/*.ts. New texts come in as
# unfinished: translate them (Linguist or an editor), then run scripts/check-translations.sh.
# No source locations are written, so the files change only when texts do.
set -euo pipefail
cd "$(dirname "$0")/.."
LUPDATE=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
for ts in translations/*.ts; do
  "$LUPDATE" -no-obsolete -locations none src -ts "$ts"
done
