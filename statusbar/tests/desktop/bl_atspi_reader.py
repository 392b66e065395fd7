#!/usr/bin/python3
# Reads the desktop's accessible tree as a screen reader does (AT-SPI through pyatspi), for the
# desktop tests. Commands, one a line on standard input; answers on standard output:
#   tree             the tree under the window named "Brimlock": one "node DEPTH|ROLE|NAME|VALUE|
#                    STATES" line each (VALUE "-" when there is none), then "end"
#   press ROLE|NAME  does the first action of the first such node: "pressed" or "missing"
#   focused          "focused ROLE|NAME" of the focused node under that window, or "focused none"
# Events arrive as "event TYPE|ROLE|NAME" lines. Prints "ready" once it listens.
import sys

import pyatspi
from gi.repository import GLib

EVENTS = ["window:", "focus:", "object:children-changed", "object:state-changed:checked",
          "object:state-changed:expanded", "object:state-changed:focused",
          "object:property-change:accessible-value", "object:value-changed"]
WANTED_STATES = [pyatspi.STATE_FOCUSABLE, pyatspi.STATE_FOCUSED, pyatspi.STATE_CHECKED,
                 pyatspi.STATE_EXPANDABLE, pyatspi.STATE_EXPANDED, pyatspi.STATE_SENSITIVE,
                 pyatspi.STATE_SHOWING]


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def describe(node):
    try:
        return "%s|%s" % (node.getRoleName(), node.name)
    except Exception:
        return "?|?"


def panel_window():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None and window.name == "Brimlock":
                return window
    return None


def walk(node, depth=0):
    yield depth, node
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def value_of(node):
    try:
        return "%g" % node.queryValue().currentValue
    except NotImplementedError:
        return "-"


def states_of(node):
    states = node.getState()
    names = [pyatspi.stateToString(s) for s in WANTED_STATES if states.contains(s)]
    return ",".join(names)


def tree():
    window = panel_window()
    if window is not None:
        for depth, node in walk(window):
            say("node %d|%s|%s|%s" % (depth, describe(node), value_of(node), states_of(node)))
    say("end")


def find(role, name):
    window = panel_window()
    if window is None:
        return None
    for _, node in walk(window):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def press(arg):
    role, _, name = arg.partition("|")
    node = find(role, name)
    if node is None:
        say("missing")
        return
    node.queryAction().doAction(0)
    say("pressed")


def focused():
    window = panel_window()
    if window is not None:
        for _, node in walk(window):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                say("focused " + describe(node))
                return
    say("focused none")


def on_event(event):
    say("event %s|%s" % (event.type, describe(event.source)))


def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    command, _, arg = line.strip().partition(" ")
    try:
        if command == "tree":
            tree()
        elif command == "press":
            press(arg)
        elif command == "focused":
            focused()
    except Exception as error:  # a node that went away mid-walk: the test asks again
        say("error %s" % error)
    return True


for kind in EVENTS:
    pyatspi.Registry.registerEventListener(on_event, kind)
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
GLib.idle_add(lambda: say("ready") and False)
pyatspi.Registry.start()
