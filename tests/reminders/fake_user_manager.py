#!/usr/bin/python3
"""A stand-in systemd user manager for the tests: owns org.freedesktop.systemd1
on the session bus named by DBUS_SESSION_BUS_ADDRESS and answers the one
property the reminder service reads, the manager's Environment.

Usage: fake_user_manager.py NAME=VALUE...
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.systemd1"
PATH = "/org/freedesktop/systemd1"
MANAGER = "org.freedesktop.systemd1.Manager"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Manager(dbus.service.Object):
    def __init__(self, bus, environment):
        super().__init__(bus, PATH)
        self.environment = environment

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == MANAGER and name == "Environment":
            return dbus.Array(self.environment, signature="s")
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    manager = Manager(bus, sys.argv[1:])
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    GLib.MainLoop().run()
    del name, manager


if __name__ == "__main__":
    main()
