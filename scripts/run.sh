#!/usr/bin/env bash
# Installs what is missing, builds, and writes the sample study (a synthetic head CT
# phantom written as 20 DICOM slices) into the patients folder build/patients. Then:
# - with a display, starts the workbench, whose Open_Patients_List shows the study;
# - without one, runs the offscreen demonstration on it: the study is processed with the
#   five presets, saved into its result folders, and a screenshot is written.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build

patients="$PWD/build/patients"
study="$patients/sample-study"
# A fresh study each time: a processed one would offer its saved results instead.
rm -rf "$study"
mkdir -p "$patients"
/usr/bin/python3 tests/pipeline/make_phantom_study.py "$study" 20
echo "Sample study written to $study."

# The patients' root folder, read by Open_Patients_List from beside the program: the
# root line ends with the separator and a line break.
printf '%s/\n' "$patients" > build/shell/plfolder.txt

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the workbench; Open_Patients_List shows the sample study."
  exec build/shell/kestrova
fi

echo "No display: running the offscreen demonstration on the sample study."
status=0
build/shell/demo/kestrova_demo "$patients" build/demo || status=$?
[ "$status" -ne 0 ] || echo "Result folders (segm, MUSE, MUDE, MUPP, MUDD): $study/"
echo "Screenshot of the workbench: $PWD/build/demo/kestrova-demo.png"
exit "$status"
