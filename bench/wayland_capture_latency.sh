#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Time from CTRL+F12 to the closed 1920x1080 JPG on a headless sway session (Xwayland and
# the screenshot portal), against grim writing the same region as JPG (quality 80).
#   bash bench/wayland_capture_latency.sh [RUNS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build=${2:-build}
source bench/built.sh
require_built "$build" fotomarco fm_e2e_xhelper
exec /usr/bin/python3 bench/wayland_capture_latency.py "$runs"
