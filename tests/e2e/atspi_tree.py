# SPDX-License-Identifier: GPL-3.0-or-later
# The program's accessibility tree as a screen reader reads it through
# AT-SPI (Debian's python3-pyatspi), for the scripts that read or press it.
import pyatspi


def application(name="quillorn"):
    """The application of that name on the accessibility bus, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def walk(node, depth=0):
    """node and every node below it, depth first, at most 30 levels down."""
    yield node
    if depth > 30:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)
