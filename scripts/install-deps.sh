#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Fotomarco needs, only when some are missing.
#   install-deps.sh run      what building and running needs
#   install-deps.sh package  also what building the Debian package needs
#   install-deps.sh test     also what the tests need, the Wayland session's included (the default)
#   install-deps.sh bench    also the tools the benchmarks compare against
set -euo pipefail
what=${1:-test}

run_pkgs=(build-essential cmake pkg-config qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins qt6-translations-l10n qt6-l10n-tools
          libxcb1-dev libxcb-keysyms1-dev libxcb-shape0-dev libxcb-shm0-dev libx11-dev libjpeg62-turbo-dev
          libpng-dev libdeflate-dev libqt6multimedia6 gstreamer1.0-plugins-base xdg-utils
          libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols libpipewire-0.3-dev libdbus-1-dev)
test_pkgs=(libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth openbox xdotool xclip
           x11-utils imagemagick libgif-dev giflib-tools python3 python3-pil libjpeg-turbo-progs
           desktop-file-utils inotify-tools procps ccache clang clang-format pngcheck qt6ct
           dpkg-dev file lintian appstream man-db dbus-daemon python3-dbus python3-gi
           at-spi2-core python3-pyatspi)
# The Wayland session of the end-to-end tests (headless sway, Xwayland, the screenshot
# portal, wl-paste for the clipboard) and the compositing X11 run.
wayland_pkgs=(sway xwayland swaybg grim wtype pipewire xdg-desktop-portal xdg-desktop-portal-wlr
              xdg-desktop-portal-gtk dbus dbus-user-session qt6-wayland xcompmgr wl-clipboard
# GNOME Shell and KWin sessions with their portals (about 320 MB to download). The KDE
# portal needs Plasma's QML modules and Qt 5's Wayland platform, as a Plasma desktop has.
              gnome-shell xdg-desktop-portal-gnome wireplumber
              kwin-wayland xdg-desktop-portal-kde plasma-workspace qml-module-org-kde-kirigami2
              qml-module-qtquick2 qml-module-qtquick-controls2 qml-module-qtquick-layouts
              qml-module-qtquick-window2 qtwayland5)
package_pkgs=(dpkg-dev file)
bench_pkgs=(hyperfine ffmpeg scrot maim mate-backgrounds fonts-dejavu-core pngquant byzanz kde-spectacle
            gnome-screenshot wf-recorder)

pkgs=("${run_pkgs[@]}")
case "$what" in
  run) ;;
  package) pkgs+=("${package_pkgs[@]}") ;;
  test) pkgs+=("${test_pkgs[@]}" "${wayland_pkgs[@]}") ;;
  bench) pkgs+=("${test_pkgs[@]}" "${wayland_pkgs[@]}" "${bench_pkgs[@]}") ;;
  *) echo "usage: $0 [run|package|test|bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
