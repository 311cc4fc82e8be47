#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workbench on a small sample study.
# Until the application shell lands there is no window to start: this runs the
# smoke check of the built libraries instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
if [ -x build/shell/kestrova ]; then
  exec bash scripts/start-workbench.sh build/shell/kestrova
fi
echo "The workbench executable is not built yet; running the smoke check instead."
ctest --test-dir build --output-on-failure -L pipeline
