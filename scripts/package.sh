#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package: installs what is missing, makes a release build with Debian's
# hardening flags in build-deb/ and packs it there: build-deb/fotomarco_VERSION_ARCH.deb.
# Extra arguments go to cmake (for example -DFOTOMARCO_MAKER_NAME=...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh package
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# CMake reads CFLAGS, CXXFLAGS and LDFLAGS but not CPPFLAGS (where _FORTIFY_SOURCE is).
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
bash scripts/build.sh build-deb -DCMAKE_BUILD_TYPE=Release -DFOTOMARCO_TESTS=OFF -DFOTOMARCO_BENCH=OFF "$@"
(cd build-deb && cpack -G DEB)
ls build-deb/fotomarco_*.deb
