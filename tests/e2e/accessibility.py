#!/usr/bin/python3
"""Waits until the running app shows a text, as a screen reader would read it from the
accessibility tree (AT-SPI, on the session bus the app was started on):
   accessibility.py TIMEOUT_SECONDS TEXT [TEXT ...]
Exits 0 once every TEXT is the name or the whole text of some element of the app, printing how
many seconds that took; exits 1 when the time runs out, printing what the app showed last.
Runs on the system's Python, which has the pyatspi bindings."""
import sys
import time
from pathlib import Path

import pyatspi

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "package"))
from desktop_probe import application, descendants  # noqa: E402


def shown_texts(root):
    """The names and texts of every element below `root`; elements that vanish meanwhile are skipped."""
    texts = set()
    for node in descendants(root):
        try:
            texts.add((node.name or "").strip())
            if "Text" in pyatspi.listInterfaces(node):
                texts.add(" ".join(node.queryText().getText(0, -1).split()))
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
