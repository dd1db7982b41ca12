# SPDX-License-Identifier: GPL-3.0-or-later
"""Recording an animated GIF through the frame: the scripted animation plays exactly in the
see-through hole; the recording, decoded by giflib and by Pillow, gives the animation's
frames at the times they were shown, an unchanged stretch costs no frame, and neither the
red border nor the caption gets into a frame. Started and stopped by CTRL+SHIFT+F12, by
the toolbar button and by `fotomarco --grabar`; the frame does not move meanwhile."""

import os
import subprocess
import tempfile
import time
import unittest

from PIL import Image, ImageChops, ImageSequence

import scripted_animation
from xsession import XSession, bin_dir, wait_until

HOLE = (320, 240)  # the animation's size: it fills the hole exactly
RED = (0xE0, 0x00, 0x00)


def pillow_frames(path):
    """(RGB image, delay in ms) per frame, as Pillow composes them; and the loop count."""
    frames = []
    with Image.open(path) as im:
        loop = im.info.get("loop")
        for f in ImageSequence.Iterator(im):
            frames.append((f.convert("RGB"), f.info.get("duration", 0)))
    return frames, loop


def giflib_frames(path):
    """(RGB image, delay in ms) per frame, as giflib composes them (fm_e2e_gifframes)."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "frames")
        subprocess.run([os.path.join(bin_dir(), "fm_e2e_gifframes"), path, out], check=True, timeout=60)
        with open(out, "rb") as f:
            data = f.read()
    head, _, rest = data.partition(b"\n")
    w, h, n = (int(v) for v in head.split())
    frames = []
    for _ in range(n):
        line, _, rest = rest.partition(b"\n")
        frames.append((Image.frombytes("RGB", (w, h), rest[:w * h * 3]), int(line) * 10))
        rest = rest[w * h * 3:]
    return frames


class Recording:
    """One recording of the animation, from the moment frame 0 was on the screen."""

    def __init__(self, path, fps, started_ms, stopped_ms):
        self.path, self.fps = path, fps
        self.duration_ms = stopped_ms - started_ms


class RecordingTest(unittest.TestCase):
    def start_app(self, fps):
        self.xs = XSession.start(self, screen="1024x768x24")
        # The frame's hole at (200, 150), 320 x 240.
        # A private session bus, so that `fotomarco --grabar` reaches this program.
        app = self.xs.fotomarco(settings={"left": 196, "top": 91, "width": HOLE[0] + 8,
                                          "height": HOLE[1] + 63}, bus=self.xs.session_bus())
        folder = os.path.join(app.config, "fotomarco")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Fotomarco.ini"), "w", encoding="utf-8") as f:
            f.write("[General]\nImagenesPorSegundoGIF=%d\n" % fps)
        app.start()
        wait_until(lambda: app.hole_rect()[2:] == HOLE, what="a 320x240 hole")
        self.app = app
        return app

    def play(self, fps, seconds):
        """The animation over the hole; returns it once frame 0 is on the screen."""
        hx, hy, hw, hh = self.app.hole_rect()
        anim = self.xs.spawn([os.path.join(bin_dir(), "fm_e2e_animation"), str(hx), str(hy), str(hw),
                              str(hh), str(fps), str(seconds)], capture_lines=True)
        anim.wait_line("start", timeout=20)
        return anim

    def record(self, fps, start, stop, seconds=3.0, hold=1.5, during=None):
        """Plays the animation for `seconds`, records it and `hold` seconds of stillness
        after it; start() and stop() act; during(app) runs while recording."""
        before = self.app.files()
        anim = self.play(fps, seconds)
        shown = time.monotonic()
        t0 = time.monotonic()
        start()
        t0 = (t0 + time.monotonic()) / 2
        self.app.wait_title(lambda t: t.startswith("Grabando GIF animado"))
        if during:
            during(self.app)
        time.sleep(max(0.0, shown + seconds + hold - time.monotonic()))
        t1 = time.monotonic()
        stop()
        t1 = (t1 + time.monotonic()) / 2
        path = self.app.wait_new_file(before, timeout=20)
        self.app.wait_title(lambda t: t.startswith("Fotomarco - por "))
        anim.stop()
        self.assertTrue(path.endswith(".gif"), path)
        return Recording(path, fps, t0 * 1000, t1 * 1000)

    def check_frames(self, rec, frames, decoder, still_ms):
        """Every frame is an animation frame, exact, at its time; no frame repeats."""
        period = 1000.0 / rec.fps
        numbers = []
        at = 0
        first = None
        for k, (img, delay) in enumerate(frames):
            n = scripted_animation.counter_of(img)
            self.assertIsNotNone(n, "%s frame %d shows no counter" % (decoder, k))
            expected = scripted_animation.render(n, *HOLE)
            diff = ImageChops.difference(img, expected).getbbox()
            if diff is not None:
                img.save("/tmp/fm-recording-%s-%d.png" % (decoder, k))
            self.assertIsNone(diff, "%s frame %d (animation frame %d) differs in %s" % (decoder, k, n, diff))
            if first is None:
                first = n
            # Shown at its grab time: the frame due then, give or take the drawing's delay.
            self.assertLess(abs(at - (n - first) * period), 2 * period + 60,
                            "%s frame %d (animation frame %d) at %d ms" % (decoder, k, n, at))
            numbers.append(n)
            at += delay
        self.assertEqual(numbers, sorted(set(numbers)), "%s: frames in order, none twice" % decoder)
        total = sum(d for _, d in frames)
        self.assertLess(abs(total - rec.duration_ms), 0.05 * rec.duration_ms,
                        "%s: delays add up to %d ms, recorded %d ms" % (decoder, total, rec.duration_ms))
        # The stillness at the end is one frame that lasts.
        self.assertGreater(frames[-1][1], still_ms - 2 * period - 100, "%s: last delay" % decoder)
        return numbers

    def check_recording(self, rec, seconds=3.0, hold=1.5):
        pil, loop = pillow_frames(rec.path)
        self.assertEqual(loop, 0, "loops for ever")
        with open(rec.path, "rb") as f:
            self.assertEqual(f.read(6), b"GIF89a")
        gl = giflib_frames(rec.path)
        self.assertEqual(len(gl), len(pil), "giflib and Pillow see the same frames")
        numbers = self.check_frames(rec, gl, "giflib", hold * 1000)
        self.assertEqual(numbers, self.check_frames(rec, pil, "Pillow", hold * 1000))
        # Frames shown while recording, from the first one recorded to the last drawn.
        shown = int(seconds * rec.fps) - numbers[0]
        self.assertGreaterEqual(len(numbers), 0.8 * shown, "frames recorded of %d shown: %r" % (shown, numbers))
        return numbers

    def hotkey(self):
        self.xs.key("ctrl+shift+F12")


class FrameModeAt10(RecordingTest):
    def test_hot_key_and_button_record_the_animation_exactly_and_the_frame_stays(self):
        app = self.start_app(10)
        rect = app.rect()
        shots = []

        def during(app):
            # The red border around the hole and the time in the caption, on the screen.
            time.sleep(1.2)
            shots.append(self.xs.screenshot())
            self.assertRegex(app.title(), r"^Grabando GIF animado \(0:0[0-9]\)$")
            # Keyboard moves and sizes, a drag of the caption: the frame stays.
            app.activate()
            self.xs.key("ctrl+Right", "ctrl+Down", "Right", "Down")
            x, y, _, _ = app.rect()
            self.xs.drag(x + 150, y + 10, x + 250, y + 60)
            time.sleep(0.3)
            self.assertEqual(app.rect(), rect, "the frame does not move while recording")

        rec = self.record(10, self.hotkey, self.hotkey, during=during)
        self.check_recording(rec)

        hx, hy, hw, hh = app.hole_rect()
        shot = shots[0]
        for x, y in ((hx - 2, hy + hh // 2), (hx + hw + 1, hy + hh // 2), (hx + hw // 2, hy - 2),
                     (hx + hw // 2, hy + hh + 1)):
            self.assertEqual(shot.getpixel((x, y)), RED, "red border at %d,%d" % (x, y))
        self.assertNotEqual(shot.getpixel((hx, hy + 20)), RED, "the hole is clear")
        # Once stopped the border goes.
        after = self.xs.screenshot()
        self.assertNotEqual(after.getpixel((hx - 2, hy + hh // 2)), RED)

        # Started by the hot key, stopped by the toolbar button.
        rec = self.record(10, self.hotkey, lambda: app.click_button("recordButton"), seconds=1.5, hold=0.8)
        self.check_recording(rec, seconds=1.5, hold=0.8)
        self.assertEqual(len(app.files()), 2)
        self.assertEqual(app.close(), 0)


class FrameModeAt30(RecordingTest):
    def test_thirty_frames_a_second_started_by_button_stopped_from_the_command_line(self):
        app = self.start_app(30)
        record_command = [os.path.join(bin_dir(), "fotomarco"), "--grabar"]

        def by_command():
            self.xs.run(record_command, env=app.env())

        rec = self.record(30, lambda: app.click_button("recordButton"), by_command)
        self.check_recording(rec)
        # Started and stopped from the command line.
        rec = self.record(30, by_command, by_command, seconds=1.5, hold=0.8)
        self.check_recording(rec, seconds=1.5, hold=0.8)
        self.assertEqual(app.close(), 0)


class TwoStartsInARow(RecordingTest):
    def test_two_record_commands_while_the_window_steps_aside_give_one_recording(self):
        app = self.start_app(10)
        app.click_button("fullScreenButton")
        app.wait_title(lambda t: "px por" not in t)
        record_command = [os.path.join(bin_dir(), "fotomarco"), "--grabar"]
        before = app.files()
        # Both reach the program within the half second the window stands aside.
        first = self.xs.spawn(record_command, env=app.env())
        second = self.xs.spawn(record_command, env=app.env())
        self.assertEqual(first.wait(), 0)
        self.assertEqual(second.wait(), 0)
        app.wait_title(lambda t: t.startswith("Grabando GIF animado"))
        time.sleep(1.5)
        self.assertTrue(app.title().startswith("Grabando GIF animado"), "still the one recording")
        self.xs.run(record_command, env=app.env())
        path = app.wait_new_file(before, timeout=20)
        app.wait_title(lambda t: t.startswith("Fotomarco - por "))
        time.sleep(0.5)
        self.assertEqual(sorted(set(app.files()) - set(before)), [os.path.basename(path)])
        frames, _ = pillow_frames(path)
        self.assertGreaterEqual(len(frames), 1)
        self.assertEqual(frames[0][0].size, (1024, 768), "the whole screen")
        self.assertEqual(len(giflib_frames(path)), len(frames), "a complete file")
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
