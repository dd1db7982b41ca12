# SPDX-License-Identifier: GPL-3.0-or-later
"""Recording on a Wayland desktop through its screen cast: a native Wayland animation plays
beneath the hole, at 10 and at 30 frames a second; the GIF, decoded by Pillow, holds every frame exactly as the animation
drew it (at a fractional scale, as the compositor resampled it), at least 90 % of the
frames shown while recording, delays that add up to the time recorded, and no file appears
anywhere but the GIF. Each desktop's module subclasses
DesktopRecordingTests with its session class, so CI runs them in parallel."""

import os
import time
from fractions import Fraction

from PIL import Image, ImageChops, ImageSequence

import scripted_animation
from xsession import assert_same_pixels, failure_folder, wait_until

SECONDS = 4.0
MEDIA_SUFFIXES = (".png", ".jpg", ".jpeg", ".bmp", ".gif", ".webm", ".mp4", ".mkv")


def media_files(top):
    found = set()
    for root, _, files in os.walk(top):
        found.update(os.path.join(root, f) for f in files if f.lower().endswith(MEDIA_SUFFIXES))
    return found


def x11_per_logical(ws):
    return round(ws.output_scale / ws.scale)


def hole_step(ws):
    """X11 pixels between places on whole logical and whole device pixels."""
    return x11_per_logical(ws) * Fraction(ws.scale).limit_denominator(100).denominator


def count_set(mask):
    return mask.width * mask.height - mask.histogram()[0]


def assert_resampled(testcase, got, drawn, factor, what):
    """`got` is `drawn` scaled by `factor` through a bilinear filter: each pixel blends the
    two drawn pixels either side of its centre across and the two above and below. Where
    those four are one colour it is exactly that colour, elsewhere each channel lies within
    what they span. Beyond `drawn`'s edges anything goes (the next window's pixels)."""
    k = 1 / factor
    lo = hi = None
    for dy in (-0.5, 0.5):
        for dx in (-0.5, 0.5):
            # Pillow takes drawn pixel floor(k * (x + 0.5) + dx) for got's x: the one left
            # of x's centre in drawn pixels, k * (x + 0.5) - 0.5, and the one right of it.
            tap = (k, 0, dx, 0, k, dy)
            dark = drawn.transform(got.size, Image.AFFINE, tap, Image.NEAREST, fillcolor=(0, 0, 0))
            light = drawn.transform(got.size, Image.AFFINE, tap, Image.NEAREST, fillcolor=(255, 255, 255))
            lo = dark if lo is None else ImageChops.darker(lo, dark)
            hi = light if hi is None else ImageChops.lighter(hi, light)

    def any_channel(rgb, pred):
        r, g, b = rgb.split()
        return ImageChops.lighter(ImageChops.lighter(r, g), b).point(lambda v: 255 if pred(v) else 0)
    flat = any_channel(ImageChops.subtract(hi, lo), lambda v: v == 0)
    wrong_flat = ImageChops.multiply(any_channel(ImageChops.difference(got, lo), lambda v: v > 0), flat)
    excess = ImageChops.lighter(ImageChops.subtract(lo, got), ImageChops.subtract(got, hi))
    wrong_blend = ImageChops.subtract(any_channel(excess, lambda v: v > 0), flat)
    bad_flat, bad_blend = count_set(wrong_flat), count_set(wrong_blend)
    if bad_flat == 0 and bad_blend == 0:
        return
    folder = failure_folder(testcase)
    for name, im in (("got", got), ("drawn", drawn), ("lowest", lo), ("highest", hi), ("wrong_flat", wrong_flat),
                     ("wrong_blend", wrong_blend)):
        im.save(os.path.join(folder, name + ".png"))
    testcase.fail("%s: %d of %d pixels amid one colour differ, %d blended ones lie outside what they "
                  "blend (by up to %d; images in %s)" % (what, bad_flat, count_set(flat), bad_blend,
                                                         max(v for _, v in excess.getextrema()), folder))


class DesktopRecordingTests:
    """Mixed into a unittest.TestCase with `session_class` and `scale`."""

    session_class = None
    scale = 1
    frame_rates = (10, 30)
    # The hole's X11 size to record (None: the program's default window).
    hole = None

    def test_the_screen_cast_records_every_frame_of_a_native_animation_exactly(self):
        ws = self.session_class.start(self, scale=self.scale)
        # As a user who has allowed screenshots once (the program asks at its first start).
        ws.allow_screenshots()
        for fps in self.frame_rates:
            with self.subTest(fps=fps):
                self.record_and_check(ws, fps)

    def record_and_check(self, ws, fps):
        settings = {"ImagenesPorSegundoGIF": fps}
        app = self.start_placed(ws, settings)
        # Where X11 programs get the output's own pixels (GNOME at scale 2) the hole must
        # lie on whole logical pixels for the native animation beneath it, and at a
        # fractional scale on whole device pixels too: place the frame there.
        step = hole_step(ws)
        for _ in range(3):
            x, y, w, h = app.rect()
            hx, hy, hw, hh = app.hole_rect()
            want = self.hole or (hw, hh)
            if hx % step == 0 and hy % step == 0 and (hw, hh) == want:
                break
            app.proc.stop()
            settings.update(left=x + (-hx) % step, top=y + (-hy) % step)
            if self.hole:
                settings.update(width=w + want[0] - hw, height=h + want[1] - hh)
            app = self.start_placed(ws, settings)
        try:
            self.check_recording(ws, app, fps)
        finally:
            app.proc.stop()

    def start_placed(self, ws, settings):
        """The program started with these settings, at their place if they name one (the
        compositor honours the stored position)."""
        return ws.fotomarco(settings=settings).start()

    def streamed(self, app):
        """Whether the recording came from the desktop's screen cast."""
        return True

    def check_recorded_frame_by_frame(self, path, size):
        """What a recording without the screen cast still is: a whole GIF of the hole's
        device pixels."""
        with Image.open(path) as gif:
            self.assertEqual(gif.size, size)
            frames = sum(1 for frame in ImageSequence.Iterator(gif) if frame.convert("RGB"))
        self.assertGreater(frames, 1)

    def check_recording(self, ws, app, fps):
        hx, hy, hw, hh = app.hole_rect()
        # Plays long enough for the window to come back in front and for the recording.
        # X11 programs get the output's own pixels (GNOME) or logical ones the compositor
        # scales (KWin, sway); the native client takes logical ones and draws the animation
        # in its buffer's pixels, the device pixels the GIF holds at a whole scale.
        s = x11_per_logical(ws)
        step = hole_step(ws)
        device = ws.copied_size((hx, hy, hw, hh))
        self.assertEqual((hx % step, hy % step, hw % s, hh % s), (0, 0, 0, 0),
                         "a hole on whole logical and device pixels")
        self.assertEqual((hw, hh), self.hole or (hw, hh))
        # The animation as the native client draws it, at its buffer's scale; where that is
        # not the output's, the compositor resamples it by `factor`.
        drawn = (hw // s * ws.buffer_scale, hh // s * ws.buffer_scale)
        factor = ws.output_scale / ws.buffer_scale
        anim = ws.spawn([os.path.join(ws.tmp, "bin", "fm_e2e_native"), "--animation", str(hx // s),
                         str(hy // s), str(hw // s), str(hh // s), str(fps), "30"],
                        env=ws.env(QT_QPA_PLATFORM="wayland"), capture_lines=True)
        anim.wait_line("start", timeout=30)
        ws.activate(app.wid)
        time.sleep(1.0)
        # The session's folder holds the user's home and the program's.
        before_media = media_files(ws.tmp)
        before = app.files()

        record_command = [ws.program, "--grabar"]
        t0 = time.monotonic()
        ws.run(record_command, env=app.env())
        app.wait_title(lambda t: t.startswith("Grabando GIF animado"), timeout=20)
        t0 = (t0 + time.monotonic()) / 2
        time.sleep(SECONDS)
        t1 = time.monotonic()
        ws.run(record_command, env=app.env())
        t1 = (t1 + time.monotonic()) / 2
        path = app.wait_new_file(before, timeout=20)
        app.wait_title(lambda t: "px por" in t)
        anim.stop()
        wall_ms = (t1 - t0) * 1000

        self.assertTrue(path.endswith(".gif"), path)
        if not self.streamed(app):
            self.check_recorded_frame_by_frame(path, device)
            self.assertEqual(media_files(ws.tmp) - before_media, {path}, "no file but the GIF")
            self.skipTest("the desktop's screen cast sent no frame here: recorded frame by frame")
        numbers, total = [], 0
        with Image.open(path) as gif:
            self.assertEqual(gif.size, device)
            for k, frame in enumerate(ImageSequence.Iterator(gif)):
                img = frame.convert("RGB")
                n = scripted_animation.counter_of(img, factor)
                self.assertIsNotNone(n, "frame %d shows no counter" % k)
                if drawn == device:
                    assert_same_pixels(self, img, scripted_animation.render(n, *device), "recorded frame %d" % k)
                else:
                    assert_resampled(self, img, scripted_animation.render(n, *drawn), factor,
                                     "recorded frame %d" % k)
                numbers.append(n)
                total += frame.info.get("duration", 0)
        self.assertEqual(numbers, sorted(set(numbers)), "frames in order, none twice")
        # The frames painted from the first recorded to the last: a loaded machine may
        # skip some in the animation itself.
        painted = {int(line.split()[1]) for line in list(anim.lines) if line.startswith("frame ")}
        shown = len([n for n in painted if numbers[0] <= n <= numbers[-1]])
        self.assertLessEqual(set(numbers), painted, "only frames the animation painted")
        self.assertGreaterEqual(len(numbers), 0.9 * shown,
                                "%d frames recorded of %d shown: %r" % (len(numbers), shown, numbers))
        self.assertGreaterEqual(numbers[-1] - numbers[0] + 1, 0.9 * SECONDS * fps, numbers)
        self.assertLess(abs(total - wall_ms), 0.1 * wall_ms,
                        "delays add up to %d ms, recorded about %d ms" % (total, wall_ms))
        self.assertEqual(media_files(ws.tmp) - before_media, {path}, "no file but the GIF")
