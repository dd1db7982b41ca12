#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders fotomarco.svg into the PNG sizes of the icon theme (rsvg-convert from librsvg2-bin,
# or ImageMagick when it can read SVG). Run it after changing the SVG and commit the PNGs.
set -euo pipefail
cd "$(dirname "$0")"
for s in 16 32 48 64 128 256; do
  if command -v rsvg-convert >/dev/null; then
    rsvg-convert -w "$s" -h "$s" -o "fotomarco-$s.png" fotomarco.svg
  else
    convert -background none -density $((96 * s / 64)) fotomarco.svg -resize "${s}x${s}" PNG32:"fotomarco-$s.png"
  fi
done
