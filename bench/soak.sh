#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak: CAPTURES hot-key captures in a row (JPG, then GIF "Optimizada") of an 800x600
# frame on a private Xvfb, resident memory sampled every 100 captures.
#   bash bench/soak.sh [CAPTURES] [BUILD_DIR]      (run it with nice on a shared machine)
set -euo pipefail
cd "$(dirname "$0")/.."
captures=${1:-1000}
build=${2:-build}
export FOTOMARCO_BIN_DIR=${FOTOMARCO_BIN_DIR:-$PWD/$build/bin}
for exe in fotomarco fm_e2e_xhelper; do
  [ -x "$FOTOMARCO_BIN_DIR/$exe" ] || { echo "build $exe first ($FOTOMARCO_BIN_DIR)" >&2; exit 1; }
done
exec /usr/bin/python3 bench/soak.py "$captures"
