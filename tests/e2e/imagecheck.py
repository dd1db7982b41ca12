# SPDX-License-Identifier: GPL-3.0-or-later
"""Readers and checks for the capture files, independent of the program's own code:
BMP headers parsed by hand, JPG markers walked by hand, PNGs checked by pngcheck, pixels
decoded by Pillow."""

import io
import os
import struct
import subprocess
import tempfile

from PIL import Image

from xsession import mean_abs_error


def read_bmp(path):
    """Parses a BI_RGB BMP of 16 or 32 bits per pixel. Returns (info, image) where info
    holds the header fields and image is RGB; for 16 bits info["rgb555"] holds the
    5-bit (r, g, b) values of every pixel, rows from the top."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 54 or data[:2] != b"BM":
        raise AssertionError("%s is not a BMP (%d bytes)" % (path, len(data)))
    (file_size, r1, r2, offset) = struct.unpack_from("<IHHI", data, 2)
    (hsize, width, height, planes, bits, compression, image_size, xppm, yppm, used,
     important) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    info = dict(file_size=file_size, reserved=(r1, r2), offset=offset, header_size=hsize,
                width=width, height=height, planes=planes, bits=bits,
                compression=compression, image_size=image_size, resolution=(xppm, yppm),
                colours_used=used, colours_important=important, length=len(data))
    stride = (width * bits // 8 + 3) & ~3
    rows = []
    rgb555 = []
    for y in range(abs(height)):
        src = height - 1 - y if height > 0 else y  # bottom-up when height > 0
        row = data[offset + src * stride: offset + src * stride + width * bits // 8]
        if bits == 32:
            rows.append(bytes(b for i in range(0, len(row), 4)
                              for b in (row[i + 2], row[i + 1], row[i])))
        elif bits == 16:
            line = []
            out = bytearray()
            for (v,) in struct.iter_unpack("<H", row):
                r5, g5, b5 = (v >> 10) & 31, (v >> 5) & 31, v & 31
                line.append((r5, g5, b5))
                out += bytes(((r5 << 3) | (r5 >> 2), (g5 << 3) | (g5 >> 2),
                              (b5 << 3) | (b5 >> 2)))
            rgb555.append(line)
            rows.append(bytes(out))
        else:
            raise AssertionError("unexpected BMP bit count %d" % bits)
    info["rgb555"] = rgb555
    return info, Image.frombytes("RGB", (width, abs(height)), b"".join(rows))


def jpeg_markers(path):
    """The JPG's markers up to the first scan: list of (marker, payload)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"\xff\xd8":
        raise AssertionError("%s does not start with SOI" % path)
    markers, i = [], 2
    while i + 4 <= len(data):
        if data[i] != 0xFF:
            raise AssertionError("bad marker at %d" % i)
        m = data[i + 1]
        n = struct.unpack_from(">H", data, i + 2)[0]
        markers.append((m, data[i + 4:i + 2 + n]))
        i += 2 + n
        if m == 0xDA:
            break
    if not data.rstrip(b"\x00").endswith(b"\xff\xd9"):
        raise AssertionError("%s does not end with EOI" % path)
    return markers


def check_baseline_jfif(testcase, path):
    """Baseline JFIF with components 1 (2x2), 2 and 3 (1x1)."""
    markers = jpeg_markers(path)
    kinds = [m for m, _ in markers]
    testcase.assertEqual(kinds[0], 0xE0, "first segment is JFIF APP0")
    testcase.assertTrue(markers[0][1].startswith(b"JFIF\x00"))
    testcase.assertIn(0xC0, kinds, "baseline frame header (SOF0)")
    testcase.assertNotIn(0xC2, kinds, "not progressive")
    sof = dict(markers)[0xC0]
    ncomp = sof[5]
    comps = [(sof[6 + 3 * k], sof[7 + 3 * k]) for k in range(ncomp)]
    testcase.assertEqual(comps, [(1, 0x22), (2, 0x11), (3, 0x11)])


def jpeg_error_budget(expected, quality=80):
    """Mean absolute error that a plain libjpeg encoding (Pillow, 4:2:0, same quality)
    of expected shows; a correct encoder lands close to it."""
    buf = io.BytesIO()
    expected.convert("RGB").save(buf, "JPEG", quality=quality, subsampling=2)
    buf.seek(0)
    return mean_abs_error(Image.open(buf).convert("RGB"), expected)


def check_jpeg_pixels(testcase, path, expected, quality=80):
    with Image.open(path) as f:
        img = f.convert("RGB")
    testcase.assertEqual(img.size, expected.size)
    err = mean_abs_error(img, expected)
    budget = jpeg_error_budget(expected, quality) * 1.3 + 0.5
    testcase.assertLessEqual(err, budget, "JPG differs from the screen more than JPEG does")
    # Red and blue not swapped: compare channel means.
    got = img.resize((1, 1), Image.BOX).getpixel((0, 0))
    want = expected.convert("RGB").resize((1, 1), Image.BOX).getpixel((0, 0))
    for g, w in zip(got, want):
        testcase.assertLessEqual(abs(g - w), 4)


def giflib_decode(path, size):
    """Decodes a GIF with giflib's gif2rgb; returns an RGB image of size."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.rgb")
        subprocess.run(["gif2rgb", "-1", "-o", out, path], check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with open(out, "rb") as f:
            data = f.read()
    if len(data) != size[0] * size[1] * 3:
        raise AssertionError("giflib decoded %d bytes, not %dx%d RGB" % (len(data), *size))
    return Image.frombytes("RGB", size, data)


def read_png(testcase, path, size):
    """Checks a capture PNG with pngcheck (a valid file, 24-bit RGB: colour type 2, 8 bits,
    no transparency chunk) and returns it decoded by Pillow as an RGB image."""
    out = subprocess.run(["pngcheck", "-v", path], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, check=False)
    text = out.stdout.decode(errors="replace")
    testcase.assertEqual(out.returncode, 0, text)
    testcase.assertIn("%d x %d image, 24-bit RGB, non-interlaced" % size, text)
    testcase.assertNotIn("tRNS", text)
    with Image.open(path) as im:
        testcase.assertEqual((im.format, im.mode, im.size), ("PNG", "RGB", size))
        im.load()
        return im.copy()
