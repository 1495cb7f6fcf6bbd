"""A small StatusNotifierWatcher, and the host side of the D-Bus notification area.

Run as a script, it owns org.kde.StatusNotifierWatcher on the session bus of its environment
and keeps the list of registered items, as a desktop's notification area would, and says that
a host is registered. With --no-host it says that none is, as GNOME Flashback's watcher beside
a panel with only the X11 notification area does, until a host registers (or the test's
SetHost call says so; SetHost(false) takes it away again). With --silent SECONDS it owns its
name but leaves every call unanswered for that long after it started, as a notification area
still starting does; with --answer-after SECONDS it takes each item and answers its
registration only that long after the call, as a busy one does. With --drop silent or --drop
signal it loses the first item a moment after taking it, as GNOME's AppIndicator extension
can, without a word or announcing the removal, and then answers further registrations without
listing them until it receives SIGUSR1. With --unserved it owns the name and serves nothing,
as a process that took the name by mistake would: every call gets an error.

Imported, Watcher starts the script for a Desktop and waits for its name on the bus, and
TrayHost reads and drives the registered items the way a notification area does.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

from gi.repository import Gio, GLib

from desktop import wait_for

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg name="service" type="s" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered">
      <arg name="service" type="s"/>
    </signal>
    <signal name="StatusNotifierItemUnregistered">
      <arg name="service" type="s"/>
    </signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
  <interface name="org.pelmor.test.WatcherRecord">
    <method name="SetHost">
      <arg name="registered" type="b" direction="in"/>
    </method>
    <property name="Registrations" type="i" access="read"/>
    <property name="Drops" type="i" access="read"/>
  </interface>
</node>
"""


# --- the watcher process ---------------------------------------------------------------

class _WatcherService:
    """The watcher object: items are kept as "<bus name><object path>"."""

    # How long the item is listed before it is dropped.
    DROP_AFTER_MS = 200

    def __init__(self, connection, silent_until=0.0, drop=None, host=True, answer_after=0.0):
        self.connection = connection
        self.silent_until = silent_until
        self.drop = drop
        self.host = host
        self.answer_after_ms = int(answer_after * 1000)
        self.accepting = True
        self.registrations = 0
        self.drops = 0
        self.items = []
        self.unanswered = []
        for info in Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces:
            connection.register_object(WATCHER_PATH, info, self.on_call, self.on_get, None)
        # An item goes when the connection that registered it leaves the bus.
        connection.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                    "NameOwnerChanged", "/org/freedesktop/DBus", None,
                                    Gio.DBusSignalFlags.NONE, self.on_name_owner_changed)

    def emit(self, name, args=None):
        self.connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, name, args)

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        if time.monotonic() < self.silent_until:
            self.unanswered.append(invocation)  # kept, so that GDBus does not answer either
            return
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            # Qt passes its connection's unique name; others pass an object path.
            item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
            if self.answer_after_ms:
                GLib.timeout_add(self.answer_after_ms, self.register, item, invocation)
            else:
                self.register(item, invocation)
        elif method in ("RegisterStatusNotifierHost", "SetHost"):
            self.set_host(params.unpack()[0] if method == "SetHost" else True)
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def register(self, item, invocation):
        self.registrations += 1
        if self.accepting and item not in self.items:
            self.items.append(item)
            self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
            if self.drop and self.drops == 0:
                GLib.timeout_add(self.DROP_AFTER_MS, self.drop_item, item)
        invocation.return_value(None)
        return False

    def set_host(self, registered):
        """A host comes or goes: announced by the signal and as a changed property, as
        watchers made with gdbus-codegen do."""
        if registered == self.host:
            return
        self.host = registered
        self.emit("StatusNotifierHostRegistered" if registered
                  else "StatusNotifierHostUnregistered")
        self.connection.emit_signal(
            None, WATCHER_PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            GLib.Variant("(sa{sv}as)", (WATCHER_NAME, {
                "IsStatusNotifierHostRegistered": GLib.Variant("b", registered)}, [])))

    def drop_item(self, item):
        self.drops += 1
        self.accepting = False
        if item in self.items:
            self.items.remove(item)
            if self.drop == "signal":
                self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))
        return False

    def accept(self):
        self.accepting = True
        return True

    def on_get(self, connection, sender, path, interface, prop):
        if prop == "Registrations":
            return GLib.Variant("i", self.registrations)
        if prop == "Drops":
            return GLib.Variant("i", self.drops)
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.host)
        if prop == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def on_name_owner_changed(self, connection, sender, path, interface, signal, params):
        name, _old, new = params.unpack()
        if new:
            return
        for item in [i for i in self.items if i.startswith(name + "/")]:
            self.items.remove(item)
            self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))


def connect(address):
    """A client connection to the bus at `address`."""
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def serve(silent=0.0, drop=None, host=True, answer_after=0.0, served=True):
    """Runs the watcher until SIGTERM, or until another process takes its name."""
    connection = connect(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    loop = GLib.MainLoop()
    service = (_WatcherService(connection, time.monotonic() + silent, drop, host, answer_after)
               if served else None)
    if service:
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, service.accept)
    Gio.bus_own_name_on_connection(connection, WATCHER_NAME, Gio.BusNameOwnerFlags.NONE,
                                   None, lambda *_: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or False)
    loop.run()
    del service


# --- the test side ---------------------------------------------------------------------


def call(connection, name, path, interface, method, args=None, reply="()", timeout_ms=5000):
    result = connection.call_sync(name, path, interface, method, args,
                                  GLib.VariantType.new(reply), Gio.DBusCallFlags.NONE,
                                  timeout_ms, None)
    return result.unpack()


def name_has_owner(connection, name):
    return call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "NameHasOwner", GLib.Variant("(s)", (name,)),
                "(b)")[0]


class Watcher:
    """The watcher script running on a Desktop's session bus, as a context manager; `silent`
    seconds without answers after it started; `drop` "silent" or "signal" to lose the first
    item; `host` False for a watcher that says no host shows its items; `answer_after` seconds
    before each registration is taken and answered; `serve` False for a process that owns the
    name and answers every call with an error."""

    def __init__(self, desktop, silent=0, drop=None, host=True, answer_after=0, serve=True):
        self.desktop = desktop
        self.serve = serve
        self.silent = silent
        self.drop = drop
        self.host = host
        self.answer_after = answer_after
        self.proc = None

    def accept(self):
        """Lets a dropping watcher list registrations again."""
        self.proc.send_signal(signal.SIGUSR1)

    def set_host(self, bus, registered):
        """A host registers with the watcher, or goes."""
        call(bus, WATCHER_NAME, WATCHER_PATH, "org.pelmor.test.WatcherRecord", "SetHost",
             GLib.Variant("(b)", (registered,)))

    def record(self, bus):
        """(registrations received, items dropped) so far."""
        return tuple(call(bus, WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Properties",
                          "Get", GLib.Variant("(ss)", ("org.pelmor.test.WatcherRecord", name)),
                          "(v)")[0] for name in ("Registrations", "Drops"))

    def start(self):
        return self.__enter__()

    def stop(self):
        self.__exit__(None, None, None)
        bus = connect(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        try:
            wait_for(lambda: not name_has_owner(bus, WATCHER_NAME),
                     what="the StatusNotifierWatcher to leave the bus")
        finally:
            bus.close_sync(None)

    def __enter__(self):
        self.proc = self.desktop.spawn([sys.executable, os.path.abspath(__file__),
                                        "--silent", str(self.silent),
                                        "--answer-after", str(self.answer_after)]
                                       + (["--drop", self.drop] if self.drop else [])
                                       + ([] if self.host else ["--no-host"])
                                       + ([] if self.serve else ["--unserved"]))
        bus = connect(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        try:
            wait_for(lambda: self.proc.poll() is not None or name_has_owner(bus, WATCHER_NAME),
                     what="the StatusNotifierWatcher on the bus")
        finally:
            bus.close_sync(None)
        if self.proc.poll() is not None:
            raise AssertionError("the StatusNotifierWatcher ended at start")
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class TrayHost:
    """What a D-Bus notification area does with the items: read them and click them."""

    def __init__(self, desktop):
        self.bus = connect(desktop.env["DBUS_SESSION_BUS_ADDRESS"])

    def close(self):
        self.bus.close_sync(None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def items(self):
        """The registered items, each as (bus name, object path). Watchers list them as
        "<bus name><object path>", GNOME's as "<bus name>@<object path>", some (gtk-sni-tray's)
        as the bus name alone."""
        (value,) = call(self.bus, WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Properties",
                        "Get", GLib.Variant("(ss)", (WATCHER_NAME,
                                                     "RegisteredStatusNotifierItems")), "(v)")
        return [(i, "/StatusNotifierItem") if "/" not in i
                else (i[:i.index("/")].removesuffix("@"), i[i.index("/"):]) for i in value]

    def pid_of(self, bus_name):
        """The process behind a connection to the bus."""
        return call(self.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                    GLib.Variant("(s)", (bus_name,)), "(u)")[0]

    def property(self, item, name):
        (value,) = call(self.bus, item[0], item[1], "org.freedesktop.DBus.Properties", "Get",
                        GLib.Variant("(ss)", (ITEM_INTERFACE, name)), "(v)")
        return value

    def tooltip_title(self, item):
        _icon, _pixmaps, title, _text = self.property(item, "ToolTip")
        return title

    def icon_pixmaps(self, item):
        """{(width, height): bytes in ARGB order}, as the item sends them."""
        return {(w, h): bytes(data) for w, h, data in self.property(item, "IconPixmap")}

    def activate(self, item, x=0, y=0, token=None):
        """An activation; with `token`, handed over first as Plasma and GNOME's extension do:
        the desktop's leave for the window the click brings forward to take the focus."""
        if token is not None:
            call(self.bus, item[0], item[1], ITEM_INTERFACE, "ProvideXdgActivationToken",
                 GLib.Variant("(s)", (token,)))
        call(self.bus, item[0], item[1], ITEM_INTERFACE, "Activate",
             GLib.Variant("(ii)", (x, y)))

    def double_activate(self, item, x=0, y=0):
        """Two activations sent back to back, as a double click that the host passes on click
        by click; returns when the item has handled both."""
        for _ in range(2):
            message = Gio.DBusMessage.new_method_call(item[0], item[1], ITEM_INTERFACE,
                                                      "Activate")
            message.set_body(GLib.Variant("(ii)", (x, y)))
            message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
            self.bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
        self.property(item, "Status")  # answered in order, after both

    def context_menu(self, item, x=0, y=0):
        call(self.bus, item[0], item[1], ITEM_INTERFACE, "ContextMenu",
             GLib.Variant("(ii)", (x, y)))

    def menu_path(self, item):
        return self.property(item, "Menu")

    def menu_items(self, item):
        """The top level of the item's menu as (id, properties) pairs, in order."""
        _revision, layout = call(self.bus, item[0], self.menu_path(item), MENU_INTERFACE,
                                 "GetLayout", GLib.Variant("(iias)", (0, 1, [])),
                                 "(u(ia{sv}av))")
        _root_id, _root_props, children = layout
        return [(child_id, props) for child_id, props, _ in children]

    def menu_click(self, item, menu_id):
        """A click as hosts that send single events (KDE's, Qt's) send it."""
        call(self.bus, item[0], self.menu_path(item), MENU_INTERFACE, "Event",
             GLib.Variant("(isvu)", (menu_id, "clicked", GLib.Variant("i", 0), 0)))

    def menu_about_to_show_group(self, item, ids):
        """(ids needing an update, ids not found), as libdbusmenu asks before a menu opens."""
        return call(self.bus, item[0], self.menu_path(item), MENU_INTERFACE, "AboutToShowGroup",
                    GLib.Variant("(ai)", (ids,)), "(aiai)")

    def menu_event_group(self, item, events):
        """Sends (id, event) pairs in one EventGroup, as libdbusmenu sends a click; returns the
        ids that the item did not find."""
        (errors,) = call(self.bus, item[0], self.menu_path(item), MENU_INTERFACE, "EventGroup",
                         GLib.Variant("(a(isvu))", ([(i, e, GLib.Variant("i", 0), 0)
                                                     for i, e in events],)), "(ai)")
        return errors

    def menu_call(self, item, method, args, reply, interface=MENU_INTERFACE):
        """Any call on the item's menu object."""
        return call(self.bus, item[0], self.menu_path(item), interface, method, args, reply)


if __name__ == "__main__":
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--silent", type=float, default=0.0)
    arguments.add_argument("--drop", choices=["silent", "signal"])
    arguments.add_argument("--no-host", action="store_true")
    arguments.add_argument("--answer-after", type=float, default=0.0)
    arguments.add_argument("--unserved", action="store_true")
    options = arguments.parse_args()
    serve(options.silent, options.drop, not options.no_host, options.answer_after,
          not options.unserved)
