#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and starts Fotomarco on the user's display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
bash scripts/build.sh build -DFOTOMARCO_TESTS=OFF -DFOTOMARCO_BENCH=OFF
exec build/bin/fotomarco "$@"
