#!/usr/bin/env bash
# Installs what is missing, builds, and makes the sample study (a synthetic head CT
# phantom written as 20 DICOM slices) in build/sample-study.
# The workbench window (the application shell) is not built yet: instead of starting
# it, this runs the smoke check that reads studies and processes slices through the
# chain under the five presets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
/usr/bin/python3 tests/pipeline/make_phantom_study.py build/sample-study 20
echo "Sample study written to build/sample-study."
if [ -x build/shell/kestrova ]; then
  exec build/shell/kestrova
fi
echo "The workbench executable is not built yet; running the smoke check instead."
ctest --test-dir build --output-on-failure -L 'images|pipeline'
