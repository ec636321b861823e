#!/usr/bin/python3
"""Checks that WebKitWebDriver cannot automate an executable: asking the driver for a new
session that starts it must not give a session. A build that allows automation connects and
answers within a few seconds; one that does not never connects, so the driver answers with an
error or not at all within the wait.

Run under a virtual display by tests/package/run:
  webdriver_refusal.py --binary /usr/bin/parlivo-desktop --home <empty folder>
"""
import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request
from pathlib import Path

from desktop_probe import environment_with_home

SESSION_WAIT_SECONDS = 20


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def process_tree(pid):
    """`pid` and every process below it, parents first."""
    tree, queue = [], [pid]
    while queue:
        current = queue.pop(0)
        tree.append(current)
        try:
            queue.extend(int(child) for child in Path(f"/proc/{current}/task/{current}/children").read_text().split())
        except OSError:
            pass
    return tree


def request(url, body=None, timeout=5):
    data = json.dumps(body).encode() if body is not None else None
    message = urllib.request.Request(url, data=data, headers={"content-type": "application/json"})
    with urllib.request.urlopen(message, timeout=timeout) as response:
        return json.load(response)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--home", required=True)
    arguments = parser.parse_args()

    port = free_port()
    base = f"http://127.0.0.1:{port}"
    driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=environment_with_home(arguments.home),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            try:
                request(f"{base}/status")
                break
            except OSError:
                time.sleep(0.1)
        else:
            print("webdriver refusal: WebKitWebDriver did not start", file=sys.stderr)
            return 1
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": arguments.binary, "args": []}}}}
        try:
            answer = request(f"{base}/session", capabilities, SESSION_WAIT_SECONDS)
        except urllib.error.HTTPError as refusal:
            print(f"webdriver refusal: no session; the driver answered {refusal.code}")
            return 0
        except (TimeoutError, urllib.error.URLError):
            print(f"webdriver refusal: no session; the driver had none after {SESSION_WAIT_SECONDS} s")
            return 0
        print(f"webdriver refusal: {arguments.binary} let WebDriver create a session: {answer}", file=sys.stderr)
        return 1
    finally:
        # The driver started the app; it ends neither when the driver does.
        for pid in reversed(process_tree(driver.pid)):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        driver.wait()


if __name__ == "__main__":
    sys.exit(main())
