#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes camara.wav, the shutter sound played after a capture.

A PCM wave of 31 600 data bytes: 2 channels, 22 050 samples per second, 16 bits per
sample (7 900 frames, about 0.36 s). Two clicks of decaying noise, the shutter opening
and closing, over a short low thump. Deterministic: the same file on every run.

    python3 app/sounds/make_camara.py [output path]
"""

import math
import random
import struct
import sys
import wave

RATE = 22050
FRAMES = 7900  # 31 600 bytes of 2 x 16-bit samples


def click(t, start, length, decay, gain, rng_state):
    if t < start or t >= start + length:
        return 0.0
    age = t - start
    return gain * math.exp(-age / decay) * rng_state.uniform(-1.0, 1.0)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "camara.wav"
    rng = random.Random(1234)
    frames = bytearray()
    low = 0.0
    for i in range(FRAMES):
        t = i / RATE
        noise = click(t, 0.000, 0.080, 0.012, 0.9, rng) + click(t, 0.130, 0.120, 0.020, 0.7, rng)
        # A one-pole low-pass keeps the clicks from sounding like hiss.
        low += 0.45 * (noise - low)
        thump = 0.35 * math.exp(-t / 0.05) * math.sin(2 * math.pi * 140 * t)
        fade = min(1.0, (FRAMES - i) / 400.0)
        value = max(-1.0, min(1.0, (low + thump) * fade))
        left = int(value * 30000)
        right = int(value * 0.9 * 30000)
        frames += struct.pack("<hh", left, right)
    assert len(frames) == 31600
    with wave.open(out, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
