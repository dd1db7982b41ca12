#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak: CAPTURES hot-key captures in a row (JPG, then GIF "Optimizada") of an 800x600
# frame on a private Xvfb, resident memory sampled every 100 captures.
#   bash bench/soak.sh [CAPTURES] [BUILD_DIR]      (run it with nice on a shared machine)
set -euo pipefail
cd "$(dirname "$0")/.."
captures=${1:-1000}
build=${2:-build}
source bench/built.sh
require_built "$build" fotomarco fm_e2e_xhelper
exec /usr/bin/python3 bench/soak.py "$captures"
