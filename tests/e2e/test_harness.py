# SPDX-License-Identifier: GPL-3.0-or-later
"""The harness itself: pattern windows show exactly, clicks reach them, another program
can hold CTRL+F12. Runs without Fotomarco, so harness faults show apart from program
faults."""

import unittest

from xsession import XSession, count_differences, wait_until


class HarnessTest(unittest.TestCase):
    def check_pattern(self, screen, tolerance):
        xs = XSession.start(self, screen=screen)
        pat = xs.pattern(100, 80, 400, 300)
        x, y, w, h = pat.rect
        self.assertEqual((w, h), (400, 300))
        shot = xs.screenshot().crop((x, y, x + w, y + h))
        self.assertEqual(count_differences(shot, pat.expected((x, y, w, h)), tolerance), 0)
        xs.click(x + 17, y + 23)
        xs.click(x + 30, y + 40, button=3)
        wait_until(lambda: len(pat.presses()) == 2, what="two presses")
        self.assertEqual(pat.presses(), [(17, 23, 1), (30, 40, 3)])
        grab = xs.grab_hotkey()
        self.assertTrue(grab.running())

    def test_pattern_and_clicks_at_depth_24(self):
        self.check_pattern("1024x768x24", 0)

    def test_pattern_and_clicks_at_depth_16(self):
        # 5-6-5 pixels read back as 8 bits per channel differ by at most 7.
        self.check_pattern("1024x768x16", 7)


if __name__ == "__main__":
    unittest.main()
