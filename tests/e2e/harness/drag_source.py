#!/usr/bin/python3
"""A small GTK window offering files as text/uri-list when dragged: the system side of a file drop.

Usage: drag_source.py X Y PATH... Prints "drag-source-ready" once the window is on screen.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

x, y = int(sys.argv[1]), int(sys.argv[2])
uris = [GLib.filename_to_uri(path, None) for path in sys.argv[3:]]

window = Gtk.Window(title="zelk-drag-source")
window.set_decorated(False)
window.set_default_size(120, 120)
source = Gtk.EventBox()
source.add(Gtk.Label(label="drag"))
window.add(source)
source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                       Gdk.DragAction.COPY)
source.connect("drag-data-get", lambda _w, _c, selection, _i, _t: selection.set_uris(uris))
source.connect("drag-end", lambda *_: print("drag-source-end", flush=True))
window.connect("map-event", lambda *_: print("drag-source-ready", flush=True))
window.connect("destroy", Gtk.main_quit)
window.move(x, y)
window.show_all()
Gtk.main()
