#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Time from CTRL+F12 to the closed JPG or PNG file for a 1920x1080 frame capture in
# Fotomarco, against scrot, maim and ImageMagick's import writing the same JPG (quality 80),
# and against scrot and maim writing PNG (on a photo-like and on a screen-like screen).
#   bash bench/capture_latency.sh [RUNS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build=${2:-build}
source bench/built.sh
require_built "$build" fotomarco fm_e2e_xhelper
images=$(bash bench/make_test_images.sh "$build/bench-images")
exec /usr/bin/python3 bench/capture_latency.py "$runs" "$images/screenshot-1080.png"
