#!/usr/bin/env bash
# Runs the tests of a build folder with a temporary folder of their own, and fails when
# they leave a "kestrova-test-" folder in it: every test removes what it made there.
#   bash scripts/run-tests.sh BUILD_DIR [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-run.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
status=0
TMPDIR=$tmp ctest --test-dir "$dir" "$@" || status=$?
left=$(find "$tmp" -mindepth 1 -maxdepth 1 -name 'kestrova-test-*' | sort)
if [ -n "$left" ]; then
  echo "The tests left $(echo "$left" | wc -l) temporary folders:"
  echo "$left" | head -20
  status=1
fi
exit "$status"
