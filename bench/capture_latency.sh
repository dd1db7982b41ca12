#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Time from CTRL+F12 to the closed JPG or PNG file for a frame capture in Fotomarco,
# against scrot, maim and ImageMagick's import writing the same 1920x1080 JPG (quality 80),
# and against scrot, maim, import and Pillow's ImageGrab writing PNG at their defaults, on
# a screenshot and a photo at 1920x1080 and 3840x2160 (bench/make_test_images.sh).
#   bash bench/capture_latency.sh [RUNS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build=${2:-build}
source bench/built.sh
require_built "$build" fotomarco fm_e2e_xhelper
images=$(bash bench/make_test_images.sh "$build/bench-images")
exec /usr/bin/python3 bench/capture_latency.py "$runs" "$images"
