// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The implementations the platform loader puts together. Internal to platform/ and its
// tests: the rest of the program gets them only as PlatformServices members.

#include "platform/HotKey.h"

#include <memory>

namespace platform {

// Declared only: the files that define a maker include this header, and a service's own
// header must not include it back.
class Desktop;
class ScreenGrabber;
class ScreenStreams;
class SoundPlayer;
class WindowFollowing;
class WindowQueries;

// X11 (Qt's own xcb connection): null when the application has no X11 connection.
std::unique_ptr<HotKey> makeX11HotKey(HotKeyCombination combination = HotKeyCombination::ControlF12);
std::unique_ptr<WindowQueries> makeX11WindowQueries();
// The MIT-SHM grab with the given grab behind it (X11ShmScreenGrabber.h); the fallback
// itself when there is no X11 connection or it has no screen.
std::unique_ptr<ScreenGrabber> makeX11ScreenGrabber(std::unique_ptr<ScreenGrabber> fallback);
// One round trip per question for a followed window (WindowFollowing.h); null without an
// X11 connection. The queries must outlive the result.
std::unique_ptr<WindowFollowing> makeX11WindowFollowing(WindowQueries& queries);

// Wayland desktops: CTRL+F12 through the desktop portal (PortalHotKey.h) on the session bus.
std::unique_ptr<HotKey> makePortalHotKey(HotKeyCombination combination = HotKeyCombination::ControlF12);
// A Wayland session (with the X11 services of Xwayland behind them).
// The screenshot portal's picture cut to the rectangle (PortalScreenGrabber.h).
std::unique_ptr<ScreenGrabber> makePortalScreenGrabber();
// The compositor's own copy of the rectangle: wlroots screencopy (ScreencopyGrabber.h),
// KWin's ScreenShot2 (KWinScreenshotGrabber.h) or a one-frame cast of Mutter's
// (MutterScreenGrabber.h); the portal's grab behind each, or alone. FOTOMARCO_GRAB=portal
// takes the portal's grab alone on any desktop (its first-time question included).
std::unique_ptr<ScreenGrabber> makeWaylandScreenGrabber();
inline constexpr char kGrabVariable[] = "FOTOMARCO_GRAB";
// Screen casts of a rectangle for recordings: GNOME Shell's (MutterScreenCast.h) where
// Mutter's screen cast is on the session bus when a recording starts, else KWin's
// (KWinScreenCast.h) where KWin grants us its region casts, else wlroots' damage-driven
// screen copies (ScreencopyStream.h) where the compositor offers them.
std::unique_ptr<ScreenStreams> makeWaylandScreenStreams();
// The X11 windows from the given queries, the compositor's own from sway's IPC when
// SWAYSOCK names its socket (WaylandWindowQueries.h).
std::unique_ptr<WindowQueries> makeWaylandWindowQueries(std::unique_ptr<WindowQueries> x11);

// Qt alone, any platform.
// QScreen::grabWindow; the null grab when the application has no screen.
std::unique_ptr<ScreenGrabber> makeQtScreenGrabber();
// QSoundEffect (Qt Multimedia).
std::unique_ptr<SoundPlayer> makeQtSoundPlayer();
// QDesktopServices and xdg-email (XdgDesktop).
std::unique_ptr<Desktop> makeXdgDesktop();

} // namespace platform
