# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the bench scripts (from the checkout's root): points FOTOMARCO_BIN_DIR at the
# build folder's programs unless it is set, and stops when one the bench needs is missing.
#   require_built BUILD_DIR EXE...
require_built() {
  local build=$1 exe
  shift
  export FOTOMARCO_BIN_DIR=${FOTOMARCO_BIN_DIR:-$PWD/$build/bin}
  for exe in "$@"; do
    [ -x "$FOTOMARCO_BIN_DIR/$exe" ] || { echo "build $exe first ($FOTOMARCO_BIN_DIR)" >&2; exit 1; }
  done
}
