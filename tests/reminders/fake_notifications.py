#!/usr/bin/python3
"""A stand-in desktop notification service for the tests.

Owns org.freedesktop.Notifications on the session bus named by
DBUS_SESSION_BUS_ADDRESS and appends every Notify call, as one JSON line with
the time it arrived, to the file given as the first argument. A second
interface, io.github.orvane.TestNotifications, lets a test choose a
notification's default action (InvokeDefault) or another of its actions
(Invoke) as a user would.

Usage: fake_notifications.py RECORD_FILE [--markup]
"""
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CONTROL = "io.github.orvane.TestNotifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, record, markup):
        super().__init__(bus, PATH)
        self.record = record
        self.markup = markup
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"] + (["body-markup"] if self.markup else [])

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "orvane-tests", "1", "1.2")

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        nid = self.next_id
        self.next_id += 1
        entry = {"time": time.time(), "id": nid, "app_name": str(app_name), "replaces_id": int(replaces_id),
                 "app_icon": str(app_icon), "summary": str(summary), "body": str(body),
                 "actions": [str(a) for a in actions],
                 "hints": {str(k): str(v) for k, v in hints.items()}, "timeout": int(timeout)}
        with open(self.record, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")
        return dbus.UInt32(nid)

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.NotificationClosed(nid, 3)

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, nid, action_key):
        pass

    @dbus.service.signal(NAME, signature="us")
    def ActivationToken(self, nid, token):
        pass

    @dbus.service.method(CONTROL, in_signature="us", out_signature="")
    def InvokeDefault(self, nid, token):
        self.Invoke(nid, "default", token)

    @dbus.service.method(CONTROL, in_signature="uss", out_signature="")
    def Invoke(self, nid, action_key, token):
        if token:
            self.ActivationToken(nid, token)
        self.ActionInvoked(nid, action_key)
        self.NotificationClosed(nid, 2)


def main():
    record = sys.argv[1]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Notifications(bus, record, "--markup" in sys.argv[2:])
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()
    loop.run()
    del name, service


if __name__ == "__main__":
    main()
