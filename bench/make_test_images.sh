#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the images the encoder comparison uses, in the folder given (default
# bench/images): UI-like screenshots (windows with title bars, source code, a file
# list, a terminal, a task bar; anti-aliased text) and photos from the MATE
# backgrounds, at 1920x1080 and 3840x2160. Existing images are kept.
#   usage: make_test_images.sh [DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/images}
mkdir -p "$out"
src=$(cd "$here/.." && pwd)
mono=DejaVu-Sans-Mono
sans=DejaVu-Sans

# A file's text for -annotate (which reads % and \ as escapes; @file is barred by
# ImageMagick's default policy).
text() { sed -e 's/\\/\\\\/g' -e 's/%/%%/g' "$1"; }

screenshot() { # WIDTH HEIGHT SCALE FILE
  local w=$1 h=$2 s=$3 file=$4
  [ -f "$file" ] && return 0
  local tmp
  tmp=$(mktemp -d)
  # Text for the windows: real source code, a file listing, a shell session.
  sed -n '60,90p' "$src/gif/LZWEncoder.cpp" | cut -c1-110 > "$tmp/code1.txt"
  sed -n '150,176p' "$src/gif/GIFImageFrame.cpp" | cut -c1-96 > "$tmp/code2.txt"
  (cd "$src" && ls -la gif | head -20) | cut -c1-80 > "$tmp/files.txt"
  { echo '$ cmake --build build -j2'; sed -n '1,17p' "$src/CMakeLists.txt" | cut -c1-100; echo '$ ctest --output-on-failure';
    echo '100% tests passed, 0 tests failed out of 84'; } > "$tmp/term.txt"
  local bar=$((28 * s)) pt=$((12 * s)) titlept=$((11 * s))
  local wall=/usr/share/backgrounds/mate/desktop/Ubuntu-Mate-Cold-no-logo.png
  local back=(-size "${w}x${h}" gradient:'#3a6186-#89253e')
  [ -f "$wall" ] && back=("$wall" -resize "${w}x${h}^" -gravity center -extent "${w}x${h}" -gravity northwest)
  window() { # X Y W H TITLE BG
    local x=$1 y=$2 ww=$3 wh=$4 title=$5 bg=$6
    draw+=(-fill '#00000040' -draw "roundrectangle $((x + 6 * s)),$((y + 6 * s)) $((x + ww + 6 * s)),$((y + wh + 6 * s)) $((6 * s)),$((6 * s))")
    draw+=(-fill "$bg" -stroke '#888888' -draw "rectangle $x,$y $((x + ww)),$((y + wh))" -stroke none)
    draw+=(-fill '#e8e8e7' -draw "rectangle $x,$y $((x + ww)),$((y + bar))")
    draw+=(-fill '#d5d0cc' -draw "rectangle $x,$((y + bar)) $((x + ww)),$((y + 2 * bar))")
    draw+=(-font "$sans" -pointsize "$titlept" -fill '#2e3436' -annotate "+$((x + 10 * s))+$((y + 19 * s))" "$title")
    draw+=(-fill '#cc0000' -draw "circle $((x + ww - 14 * s)),$((y + 14 * s)) $((x + ww - 8 * s)),$((y + 14 * s))")
    draw+=(-fill '#f5c211' -draw "circle $((x + ww - 34 * s)),$((y + 14 * s)) $((x + ww - 28 * s)),$((y + 14 * s))")
    local i
    for i in 0 1 2 3 4 5; do
      draw+=(-fill "$(printf '#%02x%02x%02x' $((40 * i + 30)) $((120 - 10 * i)) $((200 - 25 * i)))"
             -draw "roundrectangle $((x + (8 + 30 * i) * s)),$((y + bar + 5 * s)) $((x + (28 + 30 * i) * s)),$((y + bar + 23 * s)) $((3 * s)),$((3 * s))")
    done
  }
  local draw=()
  window $((40 * s)) $((40 * s)) $((900 * s)) $((620 * s)) "LZWEncoder.cpp - Editor" white
  draw+=(-font "$mono" -pointsize "$pt" -interline-spacing $((3 * s)) -fill '#1a1a1a' -annotate "+$((50 * s))+$((40 * s + 2 * bar + 18 * s))" "$(text "$tmp/code1.txt")")
  window $((700 * s)) $((260 * s)) $((760 * s)) $((560 * s)) "GIFImageFrame.cpp - Editor" '#fdf6e3'
  draw+=(-font "$mono" -pointsize "$pt" -fill '#586e75' -annotate "+$((712 * s))+$((260 * s + 2 * bar + 18 * s))" "$(text "$tmp/code2.txt")")
  window $((1000 * s)) $((30 * s)) $((880 * s)) $((420 * s)) "Archivos - fotomarco" '#ffffff'
  draw+=(-fill '#f0f0f0' -draw "rectangle $((1000 * s)),$((30 * s + 2 * bar)) $((1180 * s)),$((450 * s))")
  draw+=(-font "$sans" -pointsize "$pt" -fill '#303030' -annotate "+$((1012 * s))+$((30 * s + 2 * bar + 20 * s))" $'Inicio\nEscritorio\nDocumentos\nDescargas\nImágenes\nMúsica\nVídeos\nPapelera')
  draw+=(-font "$mono" -pointsize "$pt" -fill '#202020' -annotate "+$((1195 * s))+$((30 * s + 2 * bar + 20 * s))" "$(text "$tmp/files.txt")")
  window $((120 * s)) $((600 * s)) $((820 * s)) $((400 * s)) "Terminal" '#300a24'
  draw+=(-font "$mono" -pointsize "$pt" -fill '#d3d7cf' -annotate "+$((130 * s))+$((600 * s + 2 * bar + 18 * s))" "$(text "$tmp/term.txt")")
  draw+=(-fill '#202124' -draw "rectangle 0,$((h - 36 * s)) $w,$h")
  local i
  for i in $(seq 0 9); do
    draw+=(-fill "$(printf '#%02x%02x%02x' $((200 - 15 * i)) $((80 + 15 * i)) $((60 + 18 * i)))" -draw "roundrectangle $(((60 + 44 * i) * s)),$((h - 31 * s)) $(((90 + 44 * i) * s)),$((h - 5 * s)) $((4 * s)),$((4 * s))")
  done
  draw+=(-font "$sans" -pointsize "$pt" -fill white -annotate "+$((w - 110 * s))+$((h - 13 * s))" "14:05  lun 14")
  convert "${back[@]}" "${draw[@]}" -type TrueColor "PNG24:$file"
  rm -rf "$tmp"
}

photo() { # WIDTH HEIGHT FILE
  local w=$1 h=$2 file=$3
  [ -f "$file" ] && return 0
  local source=/usr/share/backgrounds/mate/nature/Garden.jpg
  [ -f "$source" ] || { echo "missing $source (apt-get install mate-backgrounds)" >&2; return 1; }
  convert "$source" -resize "${w}x${h}^" -gravity center -extent "${w}x${h}" -type TrueColor "PNG24:$file"
}

screenshot 1920 1080 1 "$out/screenshot-1080.png"
screenshot 3840 2160 2 "$out/screenshot-2160.png"
photo 1920 1080 "$out/photo-1080.png"
photo 3840 2160 "$out/photo-2160.png"
echo "$out"
