#!/usr/bin/python3
"""Prints what a screen reader reads in a window of the running program, through AT-SPI:
the name and the text of every element inside the window of the given title, one a line.

Usage: windowtext.py <title>, on the display and the session bus of the program. Exits 1
when no window of that title shows, 75 when no program named oculora is on the
accessibility bus at all, 77 when python3-pyatspi is not installed. With no title it
only starts the accessibility bus and exits 0.
"""

import sys

try:
    import pyatspi
except ImportError:
    sys.exit(77)


def texts(node):
    found = []
    for child in node:
        if child is None:
            continue
        if child.name:
            found.append(child.name)
        try:
            text = child.queryText().getText(0, -1)
        except NotImplementedError:
            text = ""
        if text and text != child.name:
            found.append(text)
        found += texts(child)
    return found


def main(title):
    desktop = pyatspi.Registry.getDesktop(0)
    if title is None:
        return 0
    program = False
    for application in desktop:
        if application is None:
            continue
        program = program or (application.name or "").lower() == "oculora"
        for window in application:
            if window is not None and window.name == title:
                print("\n".join(texts(window)))
                return 0
    return 1 if program else 75


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else None))
