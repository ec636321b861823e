#!/usr/bin/python3
"""Package benchmarks, run by bench/package.sh as root under a virtual display and a session
bus; prints Markdown rows. Installs the package into this machine and removes it at the end.

- the package's size and its installed size;
- from `apt-get install ./<deb>` to the installed app's first window on screen;
- start of /usr/bin/parlivo-desktop to its client list on screen, against a bare WebKitGTK
  window to its page on screen, alternating runs.
"""
import argparse
import os
import shutil
import stat
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path[:0] = [str(here.parent / "shell"), str(here.parent.parent / "tests" / "package")]
from desktop_probe import application, environment_with_home, extents, find, screen_pixels, wait_for  # noqa: E402
from shell_bench import Harness, Launch, row  # noqa: E402

PACKAGE = "parlivo-desktop"
BINARY = "/usr/bin/parlivo-desktop"
# With no window manager the window sits in the top-left corner, where the screen is black
# until the window is drawn; its menu bar fills this strip.
MENU_BAR_STRIP = (0, 0, 240, 16)


def apt_get(*arguments):
    subprocess.run(["apt-get", "-y", "-qq", *arguments], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def purge():
    if subprocess.run(["dpkg-query", "-W", PACKAGE], capture_output=True).returncode == 0:
        apt_get("purge", PACKAGE)


def screen_bytes(region):
    return screen_pixels(*region).get_pixels()


def window_on_screen(_home):
    return any(screen_bytes(MENU_BAR_STRIP))


def sizes(deb):
    package_bytes = os.path.getsize(deb)
    declared_kib = int(subprocess.run(["dpkg-deb", "-f", deb, "Installed-Size"], capture_output=True, text=True,
                                      check=True).stdout)
    listed = subprocess.run(["dpkg", "-L", PACKAGE], capture_output=True, text=True, check=True).stdout.split("\n")
    installed_bytes = sum(os.path.getsize(path) for path in listed if os.path.isfile(path) and not os.path.islink(path))
    row("Debian package size", f"{package_bytes / 1e6:.1f} MB", "for reference")
    row("installed size (files of the package; Installed-Size field)",
        f"{installed_bytes / 1e6:.1f} MB ({declared_kib} KiB declared)", "for reference")


def install_to_first_window(deb, harness, runs):
    figures = []
    for _ in range(runs):
        purge()
        started = time.monotonic()
        apt_get("install", "--no-install-recommends", deb)
        installed_s = time.monotonic() - started
        launch = Launch([BINARY], harness, ready=window_on_screen)
        launch.stop()
        figures.append((installed_s, launch.start_ms))
    install_s, window_ms = (statistics.median(values) for values in zip(*figures))
    row(f"apt-get install ./{Path(deb).name} to the installed app's first window (median of {runs})",
        f"{install_s + window_ms / 1000:.1f} s: install {install_s:.1f} s, start to first window {window_ms:.0f} ms",
        "for reference")


class FirstContent:
    """Runs a program once to learn where its first content is drawn and how it looks, and
    keeps the home it made there, so that later runs can start as a returning user's would."""

    def __init__(self, command, locate):
        """`locate()` waits for the content and gives its region on screen."""
        self.home = tempfile.mkdtemp(prefix="parlivo-bench-")
        process = subprocess.Popen(command, env=environment_with_home(self.home), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            self.region = locate()
            time.sleep(1)  # drawn by now
            self.drawn = screen_bytes(self.region)
        finally:
            process.terminate()
            process.wait()

    def shown(self, _home):
        return screen_bytes(self.region) == self.drawn

    def copy_home(self, home):
        def sockets(folder, names):
            return [name for name in names if stat.S_ISSOCK(os.lstat(os.path.join(folder, name)).st_mode)]

        shutil.copytree(self.home, home, dirs_exist_ok=True, ignore=sockets)

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


def client_list_heading():
    app = wait_for("the app in the accessibility tree", application)
    return extents(wait_for("the client list", lambda: find(app, "heading", "Select a client to begin")))


def bare_page_text():
    # The bare page's one line, at the top left of its window, which has no menu bar.
    time.sleep(3)
    return (0, 0, 240, 40)


def start_to_client_list(bare, harness, runs):
    """Both measured the same way, to their first content on screen: starting on the home of an
    earlier run, as a returning user does, and on an empty home, where the app also makes its
    data folder and device identifier. The bare page's first script, just before its content
    is drawn, for reference."""
    client_list = FirstContent([BINARY], client_list_heading)
    bare_page = FirstContent([bare], bare_page_text)
    # The timed runs go without the accessibility bridge, which finding the heading needed.
    os.environ["NO_AT_BRIDGE"] = "1"
    series = {("app", "returning"): ([BINARY], client_list, client_list.copy_home),
              ("bare", "returning"): ([bare], bare_page, bare_page.copy_home),
              ("app", "first"): ([BINARY], client_list, None),
              ("bare", "first"): ([bare], bare_page, None)}
    figures = {key: [] for key in series}
    bare_script = []
    try:
        for _ in range(runs):
            for key, (command, content, prepare_home) in series.items():
                launch = Launch(command, harness, prepare_home=prepare_home, ready=content.shown)
                launch.stop()
                figures[key].append(launch.start_ms)
                if key == ("bare", "returning") and harness.ready.is_set():
                    bare_script.append((harness.ready_at - launch.started) * 1000)
    finally:
        client_list.remove()
        bare_page.remove()
    median = {key: statistics.median(values) for key, values in figures.items()}
    for start, name, goal in (("returning", "returning user's start", "≤ 1.2x"),
                              ("first", "first start (data folder and device identifier made)", "for reference")):
        app_ms, bare_ms = median["app", start], median["bare", start]
        extra = f"; bare page's first script {statistics.median(bare_script):.0f} ms" if start == "returning" else ""
        row(f"installed app to its client list on screen vs bare WebKitGTK window to its page on screen, "
            f"{name} (median of {runs})", f"{app_ms:.0f} ms vs {bare_ms:.0f} ms ({app_ms / bare_ms:.2f}x){extra}", goal)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--runs", type=int, default=5)
    arguments = parser.parse_args()
    # apt-get takes a package file only by a path that names a folder.
    deb = str(Path(arguments.deb).resolve())
    harness = Harness()
    try:
        install_to_first_window(deb, harness, 3)
        sizes(deb)
        start_to_client_list(arguments.bare, harness, arguments.runs)
    finally:
        purge()


if __name__ == "__main__":
    main()
