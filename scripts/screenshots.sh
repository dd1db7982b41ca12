#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's pictures of Fotomarco on a private Xvfb: screenshots.sh [OUT_DIR] [--all]
# (docs/ by default). Builds first when the program is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
[ -x build/bin/fotomarco ] && [ -x build/bin/fm_e2e_xhelper ] || {
  bash scripts/build.sh build -DFOTOMARCO_TESTS=ON
}
FOTOMARCO_BIN_DIR="$PWD/build/bin" exec /usr/bin/python3 scripts/screenshots.py "$@"
