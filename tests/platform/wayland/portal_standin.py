#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for the desktop portal's GlobalShortcuts interface, on the bus named by
DBUS_SESSION_BUS_ADDRESS (a private test bus). Real portals need a desktop (KWin, GNOME
Shell) that does not run here; this one answers as the portal documentation describes.

    portal_standin.py [--no-shortcuts] [--binds-at-creation] [--refuse] [--screenshot-to FILE] [--answer-after MS]

--binds-at-creation: CreateSession binds the shortcuts it is given (Plasma 5.27).
--no-shortcuts: the portal has no GlobalShortcuts interface (a desktop without it).
--refuse: BindShortcuts answers "cancelled" (response 1), as when the user says no.
--screenshot-to FILE: Screenshot writes a 4x2 PNG picture to FILE and answers with its uri,
  --answer-after MS later (default at once), also when the request was closed meanwhile
  (as a slow portal does); "screenshot FILE" is printed.

Prints, flushed, one line per event: "ready" once it owns the name, "session PATH",
"bound ID TRIGGER|DESCRIPTION", "closed PATH", "get INTERFACE PROPERTY", "registered APPID" (the host
program's desktop id, org.freedesktop.host.portal.Registry). The test drives it through
org.example.PortalStandIn.Press(s id) on /org/freedesktop/portal/desktop, which emits
Activated for the last session.
"""

import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"


def say(*words):
    print(*words, flush=True)


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, conn, path):
        super().__init__(conn, path)
        self.path = path
        self.bound = set()

    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        say("closed", self.path)
        self.bound.clear()
        self.remove_from_connection()


def sender_part(sender):
    return sender[1:].replace(".", "_")


class Portal(dbus.service.Object):
    def __init__(self, conn, shortcuts, refuse, picture=None, answer_after=0):
        super().__init__(conn, PATH)
        self.conn = conn
        self.shortcuts = shortcuts
        self.refuse = refuse
        self.picture = picture
        self.answer_after = answer_after
        self.session = None  # the latest
        self.sessions = {}
        self.binds_at_creation = False

    def answer(self, sender, token, response, results, after_ms=0, before=None):
        path = "%s/request/%s/%s" % (PATH, sender_part(sender), token)
        request = Request(self.conn, path)

        def send():
            if before:
                before()
            request.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False
        # After the method's reply, as a real portal does.
        if after_ms:
            GLib.timeout_add(after_ms, send)
        else:
            GLib.idle_add(send)
        return dbus.ObjectPath(path)

    @dbus.service.method("org.freedesktop.portal.Screenshot", in_signature="sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def Screenshot(self, parent, options, sender=None):
        if self.picture is None:
            raise dbus.exceptions.DBusException(
                "No such interface", name="org.freedesktop.DBus.Error.UnknownMethod")

        def write():
            from PIL import Image
            Image.new("RGB", (4, 2), (10, 20, 30)).save(self.picture)
            say("screenshot", self.picture)
        return self.answer(sender, options["handle_token"], 0,
                           {"uri": dbus.String("file://" + self.picture)}, self.answer_after, write)

    def check(self):
        if not self.shortcuts:
            raise dbus.exceptions.DBusException(
                "No such interface", name="org.freedesktop.DBus.Error.UnknownMethod")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.check()
        path = "%s/session/%s/%s" % (PATH, sender_part(sender), options["session_handle_token"])
        if path in self.sessions:
            raise dbus.exceptions.DBusException("Session %s exists already" % path,
                                                name="org.freedesktop.DBus.Error.Failed")
        self.session = self.sessions[path] = Session(self.conn, path)
        say("session", path)
        results = {"session_handle": dbus.String(path)}
        if self.binds_at_creation:
            # As Plasma 5.27: the shortcuts given here are bound at once.
            given = options.get("shortcuts", [])
            for sid, props in given:
                say("created-with", sid, props.get("preferred_trigger", ""))
                self.session.bound.add(str(sid))
            results["shortcuts"] = self.bound(given)
        return self.answer(sender, options["handle_token"], 0, results)

    @staticmethod
    def bound(shortcuts):
        return dbus.Array([(sid, {"description": props.get("description", ""),
                                  "trigger_description": "Ctrl+F12"})
                           for sid, props in shortcuts], signature="(sa{sv})")

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        self.check()
        for sid, props in shortcuts:
            if session in self.sessions:
                self.sessions[session].bound.add(str(sid))
            say("bound", sid, "%s|%s" % (props.get("preferred_trigger", ""),
                                         props.get("description", "")))
        if self.refuse:
            return self.answer(sender, options["handle_token"], 1, {})
        return self.answer(sender, options["handle_token"], 0, {"shortcuts": self.bound(shortcuts)})

    @dbus.service.method("org.freedesktop.host.portal.Registry", in_signature="sa{sv}")
    def Register(self, app_id, options):
        say("registered", app_id)

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        say("get", interface, prop)
        if interface == SHORTCUTS and prop == "version" and self.shortcuts:
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException(
            "No such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method("org.example.PortalStandIn", in_signature="s")
    def Press(self, shortcut):
        # To each session that bound it; else to the latest, as a confused desktop might.
        targets = [p for p, s in self.sessions.items() if shortcut in s.bound]
        if not targets and self.session is not None:
            targets = [self.session.path]
        for path in targets:
            self.Activated(dbus.ObjectPath(path), shortcut, dbus.UInt64(1234),
                           dbus.Dictionary({}, signature="sv"))


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    def value(option):
        return sys.argv[sys.argv.index(option) + 1] if option in sys.argv else None
    portal = Portal(bus, "--no-shortcuts" not in sys.argv, "--refuse" in sys.argv,
                    value("--screenshot-to"), int(value("--answer-after") or 0))
    portal.binds_at_creation = "--binds-at-creation" in sys.argv
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    say("ready")
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del name, portal


if __name__ == "__main__":
    main()
