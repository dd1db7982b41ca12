#!/usr/bin/env bash
# Times fotomarco-encode ("Optimizada", mode 8) side by side with other GIF encoders
# on the same screenshots and photos, whole process each (start-up and PNG decoding
# included), and prints for each tool the median wall time, its ratio to ours, the
# file size and the PSNR of the decoded GIF against the input.
#   usage: compare_encoders.sh [--runs N] [BUILD_DIR [IMAGE...]]
#   (default: 10 runs, build/, all of screenshot-1080 screenshot-2160 photo-1080 photo-2160)
# Needs hyperfine, ImageMagick, ffmpeg and Pillow (bash scripts/install-deps.sh bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=10
if [ "${1:-}" = "--runs" ]; then runs=$2; shift 2; fi
build=$(cd "${1:-$here/../build}" && pwd)
[ $# -gt 0 ] && shift
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(screenshot-1080 screenshot-2160 photo-1080 photo-2160)
encoder=$build/bin/fotomarco-encode
[ -x "$encoder" ] || { echo "build fotomarco-encode first: $encoder" >&2; exit 2; }
for tool in hyperfine convert compare ffmpeg /usr/bin/python3; do
  command -v "$tool" > /dev/null || { echo "missing $tool (bash scripts/install-deps.sh bench)" >&2; exit 2; }
done

images=$("$here/make_test_images.sh" "$build/bench-images")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pillow='import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
im.quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE).save(sys.argv[2])'

printf '%-20s %-12s %10s %8s %10s %8s\n' image tool "median ms" ratio "size KiB" "PSNR dB"
for name in "${names[@]}"; do
  input=$images/$name.png
  tools=(fotomarco imagemagick pillow ffmpeg)
  commands=(
    "$encoder --mode 8 $input $work/fotomarco.gif"
    "convert $input +dither -colors 256 $work/imagemagick.gif"
    "/usr/bin/python3 $work/pillow.py $input $work/pillow.gif"
    "ffmpeg -v error -y -i $input -filter_complex split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none $work/ffmpeg.gif"
  )
  printf '%s\n' "$pillow" > "$work/pillow.py"
  args=()
  for i in "${!tools[@]}"; do args+=(-n "${tools[$i]}" "${commands[$i]}"); done
  # No shell between hyperfine and the tools: the times are the tools' own.
  hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/times.json" "${args[@]}" > /dev/null
  /usr/bin/python3 - "$work/times.json" > "$work/medians.txt" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(r["command"], round(r["median"] * 1000, 1))
PY
  ours=$(awk '$1 == "fotomarco" {print $2}' "$work/medians.txt")
  for tool in "${tools[@]}"; do
    median=$(awk -v t="$tool" '$1 == t {print $2}' "$work/medians.txt")
    size=$(( $(stat -c %s "$work/$tool.gif") / 1024 ))
    # compare prints the PSNR on standard error and exits 1 when the images differ.
    psnr=$(compare -metric PSNR "$input" "$work/$tool.gif[0]" null: 2>&1 || true)
    ratio=$(awk -v m="$median" -v o="$ours" 'BEGIN {printf "%.2f", m / o}')
    printf '%-20s %-12s %10s %8s %10s %8.2f\n' "$name" "$tool" "$median" "$ratio" "$size" "$psnr"
  done
done
