# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints, as JSON, what a screen reader finds of one program on the accessibility bus:
its windows, each with its controls as [role, name, description, showing].

Run with the session's DISPLAY and DBUS_SESSION_BUS_ADDRESS (the accessibility bus is
found through at-spi-bus-launcher there). Usage: atspi_tree.py PROGRAM_NAME

With --focus SECONDS it listens instead, as a screen reader follows the keyboard, and
prints one JSON line [role, name] for each control that takes the focus (the items of a
popup menu, which is no child of the application's tree), after a first line "ready".
"""
import json
import sys

import pyatspi

CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "menu item",
                 "check menu item", "radio menu item", "menu", "combo box", "slider",
                 "spin button", "text", "label", "link", "page tab"}


def walk(node, out, depth=0):
    if depth > 40:
        return
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:  # gone meanwhile
            continue
        if child is None:
            continue
        try:
            role = child.getRoleName()
            if role in CONTROL_ROLES:
                states = child.getState()
                out.append([role, child.name or "", child.description or "",
                            states.contains(pyatspi.STATE_SHOWING)])
        except Exception:
            continue
        walk(child, out, depth + 1)


def follow_focus(seconds):
    from gi.repository import GLib

    def focused(event):
        if event.detail1 != 1:
            return
        try:
            print(json.dumps([event.source.getRoleName(), event.source.name or ""], ensure_ascii=False),
                  flush=True)
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()


def main():
    if sys.argv[1] == "--focus":
        follow_focus(float(sys.argv[2]))
        return
    wanted = sys.argv[1].lower()
    desktop = pyatspi.Registry.getDesktop(0)
    windows = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or (app.name or "").lower() != wanted:
            continue
        for j in range(app.childCount):
            window = app.getChildAtIndex(j)
            if window is None:
                continue
            controls = []
            walk(window, controls)
            windows.append({"title": window.name or "", "role": window.getRoleName(),
                            "controls": controls})
    json.dump(windows, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
