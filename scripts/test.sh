#!/usr/bin/env bash
# Installs what is missing, builds, and runs every unit test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
bash scripts/run-tests.sh build --output-on-failure --parallel "$(nproc)" --timeout 300
