# SPDX-License-Identifier: GPL-3.0-or-later
"""The scripted animation (tests/support/ScriptedAnimation.h, tests/e2e/animation.c) in
Python, for matching recorded frames to the frames shown: keep the three in step."""

from PIL import Image

SQUARE = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0),
          (255, 0, 255), (0, 255, 255), (255, 153, 0), (153, 0, 255)]


def background_colour(x, y):
    cell = (x // 32 + y // 32) % 16
    return (51 * (cell % 4 + 1), 51 * (cell // 4 + 1), 102)


def square_position(frame, width, height):
    left = (frame * 8) % (width - 64) if width > 64 else 0
    top = (frame * 5) % (height - 64) if height > 64 else 0
    return left, top


def render(frame, width, height):
    """Frame `frame` as an RGB Pillow image."""
    im = Image.new("RGB", (width, height))
    for cy in range(0, height, 32):
        for cx in range(0, width, 32):
            im.paste(background_colour(cx, cy), (cx, cy, min(cx + 32, width), min(cy + 32, height)))
    left, top = square_position(frame, width, height)
    im.paste(SQUARE[frame % 8], (left, top, min(left + 64, width), min(top + 64, height)))
    for bit in range(16):
        if bit * 8 >= width:
            break
        on = (frame >> (15 - bit)) & 1
        im.paste((255, 255, 255) if on else (0, 0, 0), (bit * 8, 0, min(bit * 8 + 8, width), min(8, height)))
    return im


def counter_of(image, scale=1, tolerance=0):
    """The frame number drawn in an RGB image's top-left cells (None when unreadable); an
    image `scale` times the animation's size is read at the cells' middles, each channel
    within `tolerance` of white or black."""
    value = 0
    for bit in range(16):
        r, g, b = image.getpixel((int((bit * 8 + 4) * scale), int(4 * scale)))[:3]
        if min(r, g, b) >= 255 - tolerance:
            value = value << 1 | 1
        elif max(r, g, b) <= tolerance:
            value <<= 1
        else:
            return None
    return value


def frame_at(ms_since_start, fps):
    """The frame due `ms_since_start` milliseconds after frame 0 was shown."""
    return int(ms_since_start * fps // 1000)
