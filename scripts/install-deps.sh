#!/usr/bin/env bash
# Installs every system package that building, running and testing Kestrova needs.
# Quick when everything is present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfftw3-dev libmdc-dev qt6-base-dev
  libopenjp2-7-dev libcharls-dev gzip
  python3-pydicom python3-numpy ccache
  libopenjp2-tools python3-opencv python3-pywt
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The libFuzzer build of the fuzz targets (scripts/fuzz.sh) also needs clang and its
# fuzzer runtime; only `install-deps.sh --fuzz` installs them, the normal build does not.
if [ "${1:-}" = "--fuzz" ]; then
  fuzz_missing=()
  for p in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || fuzz_missing+=("$p")
  done
  if ((${#fuzz_missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${fuzz_missing[@]}"
  fi
fi
