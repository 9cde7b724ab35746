#!/usr/bin/env bash
# Collects the translatable texts of every subsystem into translations/*.ts.
set -euo pipefail
cd "$(dirname "$0")/.."
for ts in translations/*.ts; do
  /usr/lib/qt6/bin/lupdate -no-obsolete src -ts "$ts"
done
