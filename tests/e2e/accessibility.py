#!/usr/bin/python3
"""Waits until the running app shows a text, as a screen reader would read it from the
accessibility tree (AT-SPI, on the session bus the app was started on):
   accessibility.py TIMEOUT_SECONDS TEXT [TEXT ...]
Exits 0 once every TEXT is the name or the whole text of some element of the app, printing how
many seconds that took; exits 1 when the time runs out, printing what the app showed last.
Runs on the system's Python, which has the pyatspi bindings."""
import sys
import time

import pyatspi

APPLICATION_NAME = "parlivo-desktop"


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    apps = (desktop.getChildAtIndex(i) for i in range(desktop.childCount))
    return next((app for app in apps if app is not None and app.name == APPLICATION_NAME), None)


def shown_texts(root):
    """The names and texts of every element below `root`; elements that vanish meanwhile are skipped."""
    texts = set()
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            texts.add(node.name.strip())
            if "Text" in pyatspi.listInterfaces(node):
                texts.add(" ".join(node.queryText().getText(0, -1).split()))
            stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        except Exception:  # the page re-rendered under us
            continue
    return texts


def main():
    timeout = float(sys.argv[1])
    wanted = set(sys.argv[2:])
    started = time.monotonic()
    seen = set()
    while True:
        app = application()
        seen = shown_texts(app) if app is not None else set()
        if wanted <= seen:
            print(f"{time.monotonic() - started:.2f}")
            return 0
        if time.monotonic() - started > timeout:
            print(f"missing {sorted(wanted - seen)}; the app showed {sorted(text for text in seen if text)}")
            return 1
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
