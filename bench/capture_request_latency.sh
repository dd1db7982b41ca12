#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Time from "fotomarco --capturar" (a request to the running program over the session
# D-Bus) to the closed 1920x1080 JPG, beside CTRL+F12 and scrot; and how long the request
# and a second start take to end.
#   bash bench/capture_request_latency.sh [RUNS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build=${2:-build}
source bench/built.sh
require_built "$build" fotomarco fm_e2e_xhelper
exec /usr/bin/python3 bench/capture_request_latency.py "$runs"
