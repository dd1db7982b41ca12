#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Animated GIF recording on a real headless Wayland desktop (tests/e2e/waylandsession.py):
# `fotomarco --grabar` over the scripted animation, 800x600; medians of RUNS per frame rate:
# frames recorded against shown, Fotomarco's and the compositor's CPU, stop to file, and
# whether the desktop's screen cast fed the recording. On sway wf-recorder (Debian
# wf-recorder, in scripts/install-deps.sh bench) records the same hole beside it.
#   bash bench/wayland_recording.sh kwin|gnome|sway [SECONDS] [RUNS] [FPS...] (BUILD_DIR via $BUILD)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
source bench/built.sh
require_built "$build" fotomarco fm_e2e_animation fm_e2e_native
exec /usr/bin/python3 bench/wayland_recording.py "$@"
