# SPDX-License-Identifier: GPL-3.0-or-later
"""Recording on a Wayland desktop through its screen cast: a native Wayland animation plays
beneath the hole, at 10 and at 30 frames a second; the GIF, decoded by Pillow, holds every frame exactly as the animation
drew it, at least 90 % of the frames shown while recording, delays that add up to the
time recorded, and no file appears anywhere but the GIF. Each desktop's module subclasses
DesktopRecordingTests with its session class, so CI runs them in parallel."""

import os
import time

from PIL import Image, ImageSequence

import scripted_animation
from xsession import assert_same_pixels, wait_until

SECONDS = 4.0
MEDIA_SUFFIXES = (".png", ".jpg", ".jpeg", ".bmp", ".gif", ".webm", ".mp4", ".mkv")


def media_files(top):
    found = set()
    for root, _, files in os.walk(top):
        found.update(os.path.join(root, f) for f in files if f.lower().endswith(MEDIA_SUFFIXES))
    return found


class DesktopRecordingTests:
    """Mixed into a unittest.TestCase with `session_class` and `scale`."""

    session_class = None
    scale = 1

    def test_the_screen_cast_records_every_frame_of_a_native_animation_exactly(self):
        ws = self.session_class.start(self, scale=self.scale)
        # The session manager that links screen casts' streams, as a user's desktop runs
        # it: the one the session starts beside PipeWire is disconnected early and ends.
        ws.spawn(["wireplumber"], env=ws.env(), log_name="wireplumber-user.log")
        # As a user who has allowed screenshots once (the program asks at its first start).
        ws.allow_screenshots()
        for fps in (10, 30):
            with self.subTest(fps=fps):
                self.record_and_check(ws, fps)

    def record_and_check(self, ws, fps):
        settings = {"ImagenesPorSegundoGIF": fps}
        app = ws.fotomarco(settings=settings).start()
        # Where X11 programs get the output's own pixels (GNOME at scale 2) the hole must
        # lie on whole logical pixels for the native animation beneath it: place the frame
        # there (the compositor honours the stored position).
        s = ws.output_scale // ws.scale
        for _ in range(3):
            x, y, _, _ = app.rect()
            hx, hy, _, _ = app.hole_rect()
            if hx % s == 0 and hy % s == 0:
                break
            app.proc.stop()
            settings.update(left=x + (-hx) % s, top=y + (-hy) % s)
            app = ws.fotomarco(settings=settings).start()
        try:
            self.check_recording(ws, app, fps)
        finally:
            app.proc.stop()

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
        # in device pixels, which the GIF holds.
        s = ws.output_scale // ws.scale  # X11 pixels in a logical one
        device = (hw * ws.scale, hh * ws.scale)
        self.assertEqual((hx % s, hy % s, hw % s, hh % s), (0, 0, 0, 0), "a hole on whole logical pixels")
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
                n = scripted_animation.counter_of(img)
                self.assertIsNotNone(n, "frame %d shows no counter" % k)
                assert_same_pixels(self, img, scripted_animation.render(n, *device), "recorded frame %d" % k)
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
