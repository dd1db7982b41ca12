#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Animated GIF recording of the scripted animation (800x600, 15 fps, 10 s by default):
# frames recorded against frames shown, CPU time, time from stop to the file, bytes and
# PSNR, byzanz-record beside the recorders bench/recording.py knows how to drive.
#   bash bench/recording.sh [SECONDS] [FPS] [WIDTH HEIGHT] [BUILD_DIR via $BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
source bench/built.sh
require_built "$build" fm_e2e_animation fm_e2e_xhelper
command -v byzanz-record >/dev/null || { echo "byzanz-record missing: scripts/install-deps.sh bench" >&2; exit 1; }
exec /usr/bin/python3 bench/recording.py "$@"
