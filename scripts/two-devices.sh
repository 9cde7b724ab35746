#!/bin/sh
# Longer run of the two-device harness: scripts/two-devices.sh [SEEDS] [FIRST] [BUILD_DIR]
# Each seed runs 60 random steps on two devices against one server killed and restarted at
# random; a failing seed prints its steps. Rerun one with MIRELO_TWODEVICES_SEED=N.
set -eu
seeds=${1:-100}
first=${2:-1000}
build=$(cd "${3:-build}" && pwd) # the test runs in a directory of its own
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data QT_QPA_PLATFORM=offscreen \
MIRELO_SERVER_FAST_PWHASH=1 MIRELO_SERVER_BIN=${MIRELO_SERVER_BIN:-$build/server/mirelo-server} \
MIRELO_TWODEVICES_SEEDS=$seeds MIRELO_TWODEVICES_FIRST=$first \
  "$build/tests/engine/tst_twodevices" -maxwarnings 0 >"$tmp/run.log" 2>&1 || status=$?
grep -E '^(PASS|FAIL|Totals|   |QWARN)' "$tmp/run.log" | grep -v 'POST action' || true
exit "${status:-0}"
