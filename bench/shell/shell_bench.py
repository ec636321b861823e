#!/usr/bin/env python3
"""Shell benchmarks, run under a virtual display by bench/shell.sh; prints Markdown rows.

- start-up to the page's first script and peak memory (RSS and PSS summed over every
  process of the app), the app against a bare WebKitGTK window, alternating runs;
- the loopback media server: whole-file throughput of a 200 MB file against reading it
  directly, and the latency of a ranged read near its end;
- the paint rate of a 1280x720 canvas drawn from a playing video every animation frame.
"""
import argparse
import http.client
import json
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

HARNESS_PORT = 47913
CHUNK = 256 * 1024


class Harness:
    """Receives the page's reports; answers each "ready" with the next task."""

    def __init__(self):
        self.ready = threading.Event()
        self.result = threading.Event()
        self.ready_at = None
        self.ready_body = None
        self.result_body = None
        self.task = {}
        harness = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_POST(self):
                body = json.loads(self.rfile.read(int(self.headers["content-length"] or 0)) or b"{}")
                if self.path == "/ready":
                    harness.ready_at = time.monotonic()
                    harness.ready_body = body
                    answer = harness.task
                else:
                    harness.result_body = body
                    answer = {}
                payload = json.dumps(answer).encode()
                self.send_response(200)
                self.send_header("access-control-allow-origin", "*")
                self.send_header("content-type", "application/json")
                self.send_header("content-length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)
                (harness.ready if self.path == "/ready" else harness.result).set()

        self.server = ThreadingHTTPServer(("127.0.0.1", HARNESS_PORT), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def expect(self, task):
        self.task = task
        self.ready.clear()
        self.result.clear()


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    found, queue = [], [root]
    while queue:
        pid = queue.pop()
        found.append(pid)
        queue.extend(children.get(pid, []))
    return found


def memory_kib(pids):
    rss = pss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            pass
    return rss, pss


class Launch:
    """One run of a program with a fresh home; samples the memory of its process tree."""

    def __init__(self, command, harness, task=None, prepare_home=None, ready=None):
        """Waits for the page's first report, or, when given, until `ready(home)` is true."""
        self.home = tempfile.mkdtemp(prefix="parlivo-bench-")
        if prepare_home:
            prepare_home(self.home)
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=f"{self.home}/data",
                   XDG_CACHE_HOME=f"{self.home}/cache", XDG_CONFIG_HOME=f"{self.home}/config")
        harness.expect(task or {})
        self.harness = harness
        self.peak_rss = self.peak_pss = 0
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if ready:
            ready_at = None
            while time.monotonic() - self.started < 30:
                if ready(self.home):
                    ready_at = time.monotonic()
                    break
                time.sleep(0.002)
        else:
            ready_at = harness.ready_at if harness.ready.wait(30) else None
        if ready_at is None:
            self.stop()
            raise RuntimeError(f"{command[0]} never reported its first script")
        self.start_ms = (ready_at - self.started) * 1000

    def data_dir(self):
        return f"{self.home}/data/app.parlivo.desktop"

    def sample_for(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            rss, pss = memory_kib(descendants(self.process.pid))
            self.peak_rss, self.peak_pss = max(self.peak_rss, rss), max(self.peak_pss, pss)
            time.sleep(0.1)

    def stop(self):
        tree = descendants(self.process.pid)
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        for pid in tree[1:]:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.home, ignore_errors=True)


def row(name, figure, goal):
    print(f"| {name} | {figure} | {goal} |", flush=True)


def startup_and_memory(app, bare, harness, runs):
    figures = {"app": [], "bare": []}
    for _ in range(runs):
        for label, command in (("app", [app]), ("bare", [bare])):
            launch = Launch(command, harness)
            launch.sample_for(3)
            launch.stop()
            figures[label].append((launch.start_ms, launch.peak_rss, launch.peak_pss))
    median = {label: [statistics.median(values) for values in zip(*runs_)] for label, runs_ in figures.items()}
    (app_ms, app_rss, app_pss), (bare_ms, bare_rss, bare_pss) = median["app"], median["bare"]
    row("start to first page script, app vs bare WebKitGTK window (median of %d)" % runs,
        f"{app_ms:.0f} ms vs {bare_ms:.0f} ms ({app_ms / bare_ms:.2f}x)", "≤ 1.2x")
    row("peak resident memory, all processes, app vs bare",
        f"{app_rss / 1024:.0f} MB vs {bare_rss / 1024:.0f} MB ({app_rss / bare_rss:.2f}x)", "≤ 1.15x")
    row("peak proportional memory (PSS), all processes, app vs bare",
        f"{app_pss / 1024:.0f} MB vs {bare_pss / 1024:.0f} MB ({app_pss / bare_pss:.2f}x)", "≤ 1.15x")
    return median["bare"]


def interface_startup(interface_app, harness, runs, bare):
    """The app with the real interface: until its first commands have been answered (the
    device identifier file appears), and its peak memory, beside the bare window's figures."""
    figures = []
    for _ in range(runs):
        # A page that does not report: its first commands leave this file behind.
        launch = Launch([interface_app], harness,
                        ready=lambda home: os.path.exists(f"{home}/data/app.parlivo.desktop/device-uuid.txt"))
        launch.sample_for(3)
        launch.stop()
        figures.append((launch.start_ms, launch.peak_rss, launch.peak_pss))
    ms, rss, pss = (statistics.median(values) for values in zip(*figures))
    bare_ms, bare_rss, bare_pss = bare
    row(f"app with the real interface: start until device-uuid.txt is written, its first commands answered (median of {runs})",
        f"{ms:.0f} ms (bare window's first script: {bare_ms:.0f} ms)", "for reference")
    row("app with the real interface: peak resident / proportional memory",
        f"{rss / 1024:.0f} MB / {pss / 1024:.0f} MB (bare: {bare_rss / 1024:.0f} MB / {bare_pss / 1024:.0f} MB)",
        "for reference")


def evict(path):
    """Drops the file from the page cache, so the next read comes from the disk."""
    with open(path, "rb") as file:
        os.fsync(file.fileno())
        os.posix_fadvise(file.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)


def read_direct(path):
    started = time.monotonic()
    total = 0
    with open(path, "rb", buffering=0) as file:
        while chunk := file.read(CHUNK):
            total += len(chunk)
    return total / (time.monotonic() - started)


def read_served(url, headers=None):
    parts = urlsplit(url)
    connection = http.client.HTTPConnection(parts.hostname, parts.port)
    started = time.monotonic()
    connection.request("GET", parts.path, headers=headers or {})
    response = connection.getresponse()
    total = 0
    while chunk := response.read(CHUNK):
        total += len(chunk)
    elapsed = time.monotonic() - started
    connection.close()
    return response.status, total, elapsed


def media_server(app, harness, size_mb):
    launch = Launch([app], harness)
    try:
        path = os.path.join(launch.data_dir(), "bench", "whole.bin")
        write_file(path, size_mb)
        size = size_mb * 1024 * 1024
        url = harness.ready_body["mediaBase"] + path.replace("/", "%2F")
        def served_rate():
            status, total, elapsed = read_served(url)
            if status != 200 or total != size:
                raise RuntimeError(f"served {status} with {total} bytes")
            return total / elapsed

        def cold(read):
            evict(path)
            return read()

        # The main process must stream: its memory may not grow with the file.
        before_rss, _ = memory_kib([launch.process.pid])
        peak = [before_rss]
        sampling = threading.Event()

        def sample_main_process():
            while not sampling.is_set():
                peak[0] = max(peak[0], memory_kib([launch.process.pid])[0])
                time.sleep(0.005)

        sampler = threading.Thread(target=sample_main_process)
        sampler.start()
        try:
            served_rate()
        finally:
            sampling.set()
            sampler.join()
        row(f"app process memory while serving the whole {size_mb} MB file",
            f"+{(peak[0] - before_rss) / 1024:.1f} MB resident ({before_rss / 1024:.0f} → {peak[0] / 1024:.0f} MB)",
            "does not grow with the file")

        for cache, prepare in (("page cache", lambda read: read()), ("disk, cache dropped", cold)):
            read_direct(path)
            direct = statistics.median(prepare(lambda: read_direct(path)) for _ in range(3))
            served = statistics.median(prepare(served_rate) for _ in range(3))
            row(f"media server, whole {size_mb} MB file vs direct read ({cache})",
                f"{served / 1e6:.0f} MB/s vs {direct / 1e6:.0f} MB/s ({served / direct:.0%})", "≥ 70%")
        latencies = []
        for _ in range(20):
            status, total, elapsed = read_served(url, {"Range": f"bytes={size - 65536}-{size - 1}"})
            if status != 206 or total != 65536:
                raise RuntimeError(f"ranged read answered {status} with {total} bytes")
            latencies.append(elapsed * 1000)
        row("media server, 64 KiB ranged read at the end of the file, in the page cache (median / max of 20)",
            f"{statistics.median(latencies):.1f} ms / {max(latencies):.1f} ms", "< 20 ms")
    finally:
        launch.stop()


def write_file(path, size_mb):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        block = os.urandom(1024 * 1024)
        for _ in range(size_mb):
            file.write(block)


def responsiveness(app, harness, size_mb):
    """Bridge round trips from the page, idle and while the media server streams large files
    as fast as a local client can take them (far beyond any video's rate)."""
    relative = "data/app.parlivo.desktop/bench/whole.bin"
    figures = {}
    for label, busy in (("idle", False), (f"while streaming {size_mb} MB files", True)):
        launch = Launch([app], harness, {"probeBridge": 3}, lambda home: write_file(os.path.join(home, relative), size_mb))
        try:
            path = os.path.join(launch.home, relative)
            url = harness.ready_body["mediaBase"] + path.replace("/", "%2F")
            downloads = 0
            while busy and not harness.result.is_set():
                read_served(url)
                downloads += 1
            if not harness.result.wait(30):
                raise RuntimeError("the page never reported its round trips")
            figures[label] = (harness.result_body, downloads)
        finally:
            launch.stop()
    summary = "; ".join(f"{label}: median {result['medianMs']:.1f} ms, max {result['maxMs']:.1f} ms"
                        + (f" ({downloads} files)" if downloads else "") for label, (result, downloads) in figures.items())
    row("command round trip from the page (window responsiveness)", summary, "no stall a user would notice (< 100 ms)")


def canvas_paint(app, harness, video, seconds):
    """The sample scenario videos run at 30 frames a second for about three seconds; the
    run stops at the end of the video rather than looping, since a loop's restart would
    count as lost frames."""
    launch = Launch([app], harness, {"paint": video, "seconds": seconds})
    try:
        if not harness.result.wait(seconds + 30):
            raise RuntimeError("the page never reported the paint run")
        result = harness.result_body
        if "error" in result:
            raise RuntimeError(result["error"])
        row("1280x720 canvas painted from a playing video each animation frame (compositing off, Xvfb)",
            f"{result['animationFps']:.0f} paints/s presenting {result['presentedPicturesPerSecond']:.1f} new pictures/s "
            f"of the video's 30 frames/s (pixels of its moving progress bar) "
            f"(playback at {result['playbackSpeed']:.2f}x); "
            f"drawImage {result['drawMeanMs']:.1f} ms mean / {result['drawP95Ms']:.1f} ms p95",
            "every video frame (30/s)")
    finally:
        launch.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--video", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--size-mb", type=int, default=200)
    parser.add_argument("--interface-app", help="a build of the app with the real interface")
    arguments = parser.parse_args()
    harness = Harness()
    if arguments.runs:
        bare = startup_and_memory(arguments.app, arguments.bare, harness, arguments.runs)
        if arguments.interface_app and os.path.exists(arguments.interface_app):
            interface_startup(arguments.interface_app, harness, arguments.runs, bare)
    media_server(arguments.app, harness, arguments.size_mb)
    responsiveness(arguments.app, harness, arguments.size_mb)
    if os.path.exists(arguments.video):
        canvas_paint(arguments.app, harness, arguments.video, 3)


if __name__ == "__main__":
    main()
