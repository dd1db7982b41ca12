#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Time from CTRL+F12 to the closed 1920x1080 JPG on a headless sway session (Xwayland and
# the screenshot portal), against grim writing the same region as JPG (quality 80).
#   bash bench/wayland_capture_latency.sh [RUNS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build=${2:-build}
export FOTOMARCO_BIN_DIR=${FOTOMARCO_BIN_DIR:-$PWD/$build/bin}
for exe in fotomarco fm_e2e_xhelper; do
  [ -x "$FOTOMARCO_BIN_DIR/$exe" ] || { echo "build $exe first ($FOTOMARCO_BIN_DIR)" >&2; exit 1; }
done
exec /usr/bin/python3 bench/wayland_capture_latency.py "$runs"
