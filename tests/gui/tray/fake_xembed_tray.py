#!/usr/bin/python3
# An XEmbed tray manager for a private X display: takes the tray selection of
# screen 0, says so to the clients, and writes the window of each dock
# request to FILE. It embeds nothing; a request is all a test needs to see.
import sys

from Xlib import X, display
from Xlib.protocol import event

out = sys.argv[1]
d = display.Display()
screen = d.screen()
root = screen.root
selection = d.intern_atom("_NET_SYSTEM_TRAY_S%d" % d.get_default_screen())
opcode = d.intern_atom("_NET_SYSTEM_TRAY_OPCODE")
manager = d.intern_atom("MANAGER")
owner = root.create_window(-1, -1, 1, 1, 0, screen.root_depth, event_mask=X.StructureNotifyMask)
owner.set_selection_owner(selection, X.CurrentTime)
d.flush()
if d.get_selection_owner(selection) != owner:
    sys.exit("tray selection taken")
root.send_event(event.ClientMessage(window=root, client_type=manager,
                                    data=(32, [X.CurrentTime, selection, owner.id, 0, 0])),
                event_mask=X.StructureNotifyMask)
d.flush()
print("ready", flush=True)
while True:
    e = d.next_event()
    # SYSTEM_TRAY_REQUEST_DOCK is opcode 0; the window to dock comes third.
    if e.type == X.ClientMessage and e.client_type == opcode and e.data[1][1] == 0:
        with open(out, "a", encoding="utf-8") as f:
            f.write("%d\n" % e.data[1][2])
