#!/usr/bin/python3
# A tray for a private session bus: "watch FILE" runs a StatusNotifierWatcher
# that says a tray host is there and writes each item's registration to FILE;
# "menu SERVICE" prints the registered item's tooltip and menu labels.
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    def __init__(self, bus, out):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.out = out
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names its service, or its path on the caller's connection.
        item = service if not service.startswith("/") else sender
        self.items.append(item)
        with open(self.out, "a", encoding="utf-8") as f:
            f.write(item + "\n")
        self.StatusNotifierItemRegistered(item)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    # Qt reads the properties through an interface built from this description.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
</node>"""

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"IsStatusNotifierHostRegistered": dbus.Boolean(True), "ProtocolVersion": dbus.Int32(0),
                "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s")}


# A label as a dbusmenu host shows it: "_x" marks x as the shortcut key, "__" is "_".
def shown(label):
    out, i = "", 0
    while i < len(label):
        if label[i] == "_" and i + 1 < len(label):
            i += 1
        out += label[i]
        i += 1
    return out


def labels(layout, out):
    _, properties, children = layout
    if "label" in properties:
        out.append(shown(str(properties["label"])))
    for child in children:
        labels(child, out)


if sys.argv[1] == "watch":
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(WATCHER, bus)
    watcher = Watcher(bus, sys.argv[2])
    print("ready", flush=True)
    GLib.MainLoop().run()
else:
    bus = dbus.SessionBus()
    item = bus.get_object(sys.argv[2], "/StatusNotifierItem")
    props = dbus.Interface(item, dbus.PROPERTIES_IFACE)
    tooltip = props.Get("org.kde.StatusNotifierItem", "ToolTip")
    print("tooltip:", str(tooltip[2]), "/", str(tooltip[3]))
    menu = bus.get_object(sys.argv[2], props.Get("org.kde.StatusNotifierItem", "Menu"))
    menu_if = dbus.Interface(menu, "com.canonical.dbusmenu")
    menu_if.AboutToShow(0)
    found = []
    labels(menu_if.GetLayout(0, -1, [])[1], found)
    for label in found:
        print("item:", label)
