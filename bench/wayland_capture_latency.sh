#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Time from CTRL+F12 (or fotomarco --capturar) to the closed 1920x1080 JPG on a headless
# Wayland session, against the desktop's own tool: grim on sway, spectacle on KWin,
# gnome-screenshot on GNOME Shell.
#   bash bench/wayland_capture_latency.sh [RUNS] [BUILD_DIR] [sway|kwin|gnome]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build=${2:-build}
source bench/built.sh
require_built "$build" fotomarco fm_e2e_xhelper
exec /usr/bin/python3 bench/wayland_capture_latency.py "$runs" "${3:-sway}"
