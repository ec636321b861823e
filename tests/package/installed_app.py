#!/usr/bin/python3
"""Checks the installed app as a person or a screen reader would, with no WebDriver: through
the accessibility tree (AT-SPI) and the X display it starts the app, creates a client with the
form's controls, opens the client's workspace, finds the 100 scenarios of the catalog and
compares the thumbnails on screen with the installed thumbnail files, then quits from the menu.

Run by tests/package/run under a virtual display and a session bus (AT-SPI needs one):
  installed_app.py --binary /usr/bin/parlivo-desktop --catalog ui/src/catalog/scenario-table.json \
      --home <empty folder> [--screenshot workspace.png]
"""
import argparse
import json
import subprocess
import sys
from pathlib import Path

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402
import pyatspi  # noqa: E402

from desktop_probe import (WINDOW_TITLE, CheckFailed, application, descendants, environment_with_home,  # noqa: E402
                           extents, find, screen_pixels, wait_for)

CLIENT_NAME = "Alex Sample"
# Mean difference per colour channel (0–255) between a thumbnail on screen and its file, both
# reduced to a small grid: scaling leaves a few levels; a missing image leaves its alt text on
# the card's pale background, far beyond this.
THUMBNAIL_TOLERANCE = 12
COMPARISON_GRID = (32, 20)


def press(root, name):
    button = wait_for(f'the button "{name}"', lambda: find(root, "push button", name))
    button.queryAction().doAction(0)


def type_into(root, field_name, text):
    """Focuses the field and types as a keyboard does, so the page sees real key events."""
    field = wait_for(f'the field "{field_name}"', lambda: find(root, "entry", field_name))
    field.queryComponent().grabFocus()
    wait_for(f'focus in "{field_name}"', lambda: field.getState().contains(pyatspi.STATE_FOCUSED), 5)
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
    wait_for(f'"{text}" in "{field_name}"', lambda: field.queryText().getText(0, -1) == text, 5)


def grid_difference(shown, expected):
    """Mean absolute difference per channel of two images reduced to the comparison grid."""
    def grid(pixbuf):
        small = pixbuf.scale_simple(*COMPARISON_GRID, GdkPixbuf.InterpType.BILINEAR)
        channels, stride = small.get_n_channels(), small.get_rowstride()
        data = small.get_pixels()
        return [data[y * stride + x * channels + c]
                for y in range(COMPARISON_GRID[1]) for x in range(COMPARISON_GRID[0]) for c in range(3)]
    a, b = grid(shown), grid(expected)
    return sum(abs(p - q) for p, q in zip(a, b)) / len(a)


def thumbnail_difference(button, level, viewport, thumbnails_dir):
    """Mean difference between the part of the thumbnail on screen and the same part of its
    installed file, or None while less than half of it is on screen."""
    left, top, view_width, view_height = viewport
    x, y, width, height = extents(button)
    visible_top, visible_bottom = max(y, top), min(y + height, top + view_height)
    if width <= 0 or (visible_bottom - visible_top) * 2 < height or x < left or x + width > left + view_width:
        return None
    file = thumbnails_dir / f"level{level}.png"
    expected = GdkPixbuf.Pixbuf.new_from_file(str(file)).scale_simple(width, height, GdkPixbuf.InterpType.BILINEAR)
    expected = expected.new_subpixbuf(0, visible_top - y, width, visible_bottom - visible_top)
    return grid_difference(screen_pixels(x, visible_top, width, visible_bottom - visible_top), expected)


def wait_for_row_of_thumbnails(row, viewport, thumbnails_dir):
    """Waits until every thumbnail of the row (pairs of button and level) is on screen and
    looks like its file; the page paints a moment after the tree is there."""
    differences = {}

    def row_matches():
        differences.clear()
        differences.update((level, thumbnail_difference(button, level, viewport, thumbnails_dir)) for button, level in row)
        return all(difference is not None and difference <= THUMBNAIL_TOLERANCE for difference in differences.values())

    try:
        wait_for(f"the thumbnails of levels {[level for _, level in row]} on screen", row_matches, 15)
    except CheckFailed as failure:
        shown = {level: None if difference is None else round(difference, 1) for level, difference in differences.items()}
        raise CheckFailed(f"{failure}; mean difference per channel from the installed files "
                          f"(at most {THUMBNAIL_TOLERANCE}, None when off screen): {shown}") from None
    return [level for _, level in row]


def check_workspace(app, catalog, thumbnails_dir, screenshot):
    # The library lists the scenarios by video number; titles alone are not unique.
    catalog = sorted(catalog, key=lambda scenario: scenario["id"])
    expected = [f'{scenario["title"]} thumbnail' for scenario in catalog]

    def thumbnail_buttons():
        found = [node for node in descendants(app)
                 if node.getRoleName() == "push button" and node.name.endswith(" thumbnail")]
        return found if len(found) >= len(expected) else None

    buttons = wait_for(f"{len(expected)} scenario thumbnails", thumbnail_buttons)
    shown = [button.name for button in buttons]
    if shown != expected:
        raise CheckFailed(f"the workspace lists {len(shown)} scenarios, not the catalog's {len(expected)} in order: "
                          f"{[(a, b) for a, b in zip(shown, expected) if a != b][:3]}")
    cards = list(zip(buttons, (scenario["id"] for scenario in catalog)))

    def row_of(card):
        return [other for other in cards if extents(other[0])[1] == extents(card[0])[1]]

    # The page shows below the menu bar, within the window.
    frame = find(app, "frame", WINDOW_TITLE)
    frame_x, frame_y, frame_width, frame_height = extents(frame)
    _, menu_y, _, menu_height = extents(find(app, "menu bar", ""))
    viewport = (frame_x, menu_y + menu_height, frame_width, frame_y + frame_height - menu_y - menu_height)

    first_row = wait_for_row_of_thumbnails(row_of(cards[0]), viewport, thumbnails_dir)
    if screenshot:
        screen_pixels(frame_x, frame_y, frame_width, frame_height).savev(screenshot, "png", [], [])
    # Focus scrolls the last card into view, as the Tab key would.
    cards[-1][0].queryComponent().grabFocus()
    wait_for("the last thumbnail to scroll into view",
             lambda: thumbnail_difference(*cards[-1], viewport, thumbnails_dir) is not None, 10)
    last_row = wait_for_row_of_thumbnails(row_of(cards[-1]), viewport, thumbnails_dir)
    print(f"installed app: {len(cards)} scenarios listed; the thumbnails of levels {first_row} and {last_row} "
          "on screen match the installed files")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--catalog", required=True)
    parser.add_argument("--home", required=True)
    parser.add_argument("--screenshot", help="where to save the window showing the workspace (PNG)")
    arguments = parser.parse_args()

    catalog = json.loads(Path(arguments.catalog).read_text())
    thumbnails_dir = Path(arguments.binary).resolve().parent.parent / "share/parlivo-desktop/public/assets/scenario-thumbs"
    process = subprocess.Popen([arguments.binary], env=environment_with_home(arguments.home))
    try:
        app = wait_for("the app in the accessibility tree", application)
        wait_for(f'the window "{WINDOW_TITLE}"', lambda: find(app, "frame", WINDOW_TITLE))
        wait_for('"Select a client to begin"', lambda: find(app, "heading", "Select a client to begin"))
        type_into(app, "Client name", CLIENT_NAME)
        press(app, "Create client")
        press(app, "Open client")
        wait_for(f'the workspace of "{CLIENT_NAME}"', lambda: find(app, "heading", CLIENT_NAME))
        check_workspace(app, catalog, thumbnails_dir, arguments.screenshot)

        quit_item = find(app, "menu item", f"Quit {WINDOW_TITLE}")
        if quit_item is None:
            raise CheckFailed("the application menu has no Quit item")
        quit_item.queryAction().doAction(0)
        status = process.wait(15)
        if status != 0:
            raise CheckFailed(f"the app ended with status {status} after Quit")
    except (CheckFailed, subprocess.TimeoutExpired) as failure:
        print(f"installed app: {failure}", file=sys.stderr)
        return 1
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
