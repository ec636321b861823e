"""Looking at a running app as a person or a screen reader would: its accessibility tree
(AT-SPI, which needs a session bus) and the pixels of the X screen. Shared by the installed-app
test and the package benchmark."""
import os
import time
from pathlib import Path

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib  # noqa: E402
import pyatspi  # noqa: E402

APPLICATION_NAME = "parlivo-desktop"
WINDOW_TITLE = "Parlivo Desktop"


class CheckFailed(Exception):
    pass


def environment_with_home(home):
    """This process's environment with HOME and the XDG folders inside `home`, so that the
    app's data, caches and settings all land there."""
    home = Path(home)
    return dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
                XDG_CONFIG_HOME=str(home / "config"))


def wait_for(description, probe, timeout=30):
    """Polls `probe` until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    raise CheckFailed(f"timed out after {timeout} s waiting for {description}")


def application():
    """The app's root in the accessibility tree, or None while it has not registered."""
    desktop = pyatspi.Registry.getDesktop(0)
    apps = (desktop.getChildAtIndex(i) for i in range(desktop.childCount))
    return next((app for app in apps if app is not None and app.name == APPLICATION_NAME), None)


def descendants(root):
    """Every accessible below `root`, depth first; nodes that vanish meanwhile are skipped."""
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except Exception:  # the page re-rendered under us
            continue
        yield node
        stack.extend(child for child in reversed(children) if child is not None)


def find(root, role, name):
    """The first accessible below `root` with `role` and `name`; a node that vanishes while it is
    read (the page re-rendered under us) is passed over, as one that vanishes before is."""
    for node in descendants(root):
        try:
            if node.getRoleName() == role and node.name == name:
                return node
        except GLib.GError:
            continue
    return None


def extents(node):
    """x, y, width and height on the screen."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def screen_pixels(x, y, width, height):
    """That part of the screen as a GdkPixbuf."""
    pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, width, height)
    if pixbuf is None:
        raise CheckFailed(f"could not read the screen at {width}x{height}+{x}+{y}")
    return pixbuf
