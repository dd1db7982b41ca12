#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times fotomarco-encode ("Alta calidad", mode 10, and "Optimizada", mode 8) side by
# side with other GIF encoders and quantizers on the same screenshots and photos,
# whole process each (start-up and PNG decoding included), and ranks them by time,
# bytes and PSNR: for each tool the median wall time, its ratio to ours (mode 10), the
# file size and the PSNR of the decoded result against the input, each with its rank,
# then whether mode 10 meets its goals (PSNR at least the best peer's, time at most
# Pillow FASTOCTREE's, file at most 10 % above the smallest peer GIF).
#   usage: compare_encoders.sh [--runs N] [BUILD_DIR [IMAGE...]]
#   (default: 10 runs, build/, all of screenshot-1080 screenshot-2160 photo-1080 photo-2160)
# Peers, each without dithering, as a user would call them: ImageMagick
# `+dither -colors 256`, Pillow FASTOCTREE and Pillow with libimagequant, ffmpeg
# palettegen + paletteuse, and pngquant --nofs (a quantizer reference: it writes PNG,
# so its bytes are not ranked with the GIFs).
# Needs hyperfine, ImageMagick, ffmpeg, pngquant and Pillow (bash scripts/install-deps.sh bench).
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
for tool in hyperfine convert compare ffmpeg pngquant /usr/bin/python3; do
  command -v "$tool" > /dev/null || { echo "missing $tool (bash scripts/install-deps.sh bench)" >&2; exit 2; }
done

images=$("$here/make_test_images.sh" "$build/bench-images")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/pillow.py" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
im.quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE).save(sys.argv[2])
PY
cat > "$work/pillow-liq.py" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
im.quantize(256, method=Image.Quantize.LIBIMAGEQUANT, dither=Image.Dither.NONE).save(sys.argv[2])
PY
if ! /usr/bin/python3 -c 'from PIL import features; import sys; sys.exit(not features.check_feature("libimagequant"))'; then
  echo "this Pillow has no libimagequant: pillow-liq left out" >&2
  liq=0
else
  liq=1
fi

printf '%-16s %-12s %9s %6s %4s %9s %4s %8s %4s\n' image tool "median ms" ratio rank "size KiB" rank "PSNR dB" rank
for name in "${names[@]}"; do
  input=$images/$name.png
  tools=(fotomarco fotomarco-8 imagemagick pillow ffmpeg pngquant)
  outputs=(fotomarco.gif fotomarco-8.gif imagemagick.gif pillow.gif ffmpeg.gif pngquant.png)
  commands=(
    "$encoder --mode 10 $input $work/fotomarco.gif"
    "$encoder --mode 8 $input $work/fotomarco-8.gif"
    "convert $input +dither -colors 256 $work/imagemagick.gif"
    "/usr/bin/python3 $work/pillow.py $input $work/pillow.gif"
    "ffmpeg -v error -y -i $input -filter_complex split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none $work/ffmpeg.gif"
    "pngquant --nofs --force --output $work/pngquant.png 256 $input"
  )
  if [ "$liq" = 1 ]; then
    tools+=(pillow-liq)
    outputs+=(pillow-liq.gif)
    commands+=("/usr/bin/python3 $work/pillow-liq.py $input $work/pillow-liq.gif")
  fi
  args=()
  for i in "${!tools[@]}"; do args+=(-n "${tools[$i]}" "${commands[$i]}"); done
  # No shell between hyperfine and the tools: the times are the tools' own.
  hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/times.json" "${args[@]}" > /dev/null
  : > "$work/rows.txt"
  for i in "${!tools[@]}"; do
    out=$work/${outputs[$i]}
    # compare prints the PSNR on standard error and exits 1 when the images differ.
    psnr=$(compare -metric PSNR "$input" "$out[0]" null: 2>&1 || true)
    echo "${tools[$i]} $(stat -c %s "$out") $psnr" >> "$work/rows.txt"
  done
  /usr/bin/python3 - "$name" "$work/times.json" "$work/rows.txt" <<'PY'
import json, sys
name, times, rows = sys.argv[1:4]
median = {r["command"]: r["median"] * 1000 for r in json.load(open(times))["results"]}
size, psnr = {}, {}
for line in open(rows):
    tool, nbytes, value = line.split()
    size[tool] = int(nbytes)
    psnr[tool] = float("inf") if value == "inf" else float(value)
tools = list(median)
gifs = [t for t in tools if t != "pngquant"]  # pngquant writes PNG: its bytes are not ranked
def ranks(values, pool, reverse=False):
    order = sorted(pool, key=lambda t: values[t], reverse=reverse)
    return {t: order.index(t) + 1 for t in pool}
time_rank = ranks(median, tools)
size_rank = ranks(size, gifs)
psnr_rank = ranks(psnr, tools, reverse=True)
ours = median["fotomarco"]
for t in sorted(tools, key=lambda t: median[t]):
    print("%-16s %-12s %9.1f %6.2f %4d %9d %4s %8.2f %4d" % (
        name, t, median[t], median[t] / ours, time_rank[t], size[t] // 1024,
        size_rank.get(t, "png"), psnr[t], psnr_rank[t]))
peers = [t for t in tools if not t.startswith("fotomarco")]
best = max(peers, key=lambda t: psnr[t])
smallest = min((t for t in peers if t in gifs), key=lambda t: size[t])
print("%-16s goals: PSNR %.2f vs best peer %s %.2f (%s); time %.2fx pillow (%s); size %.2fx smallest peer %s (%s)" % (
    name, psnr["fotomarco"], best, psnr[best], "met" if psnr["fotomarco"] >= psnr[best] else "MISSED",
    ours / median["pillow"], "met" if ours <= median["pillow"] else "MISSED",
    size["fotomarco"] / size[smallest], smallest, "met" if size["fotomarco"] <= 1.1 * size[smallest] else "MISSED"))
PY
done
