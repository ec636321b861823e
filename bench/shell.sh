#!/usr/bin/env bash
# Shell benchmarks: start-up and memory against a bare WebKitGTK window, media server
# throughput and ranged latency, canvas paint rate. Prints Markdown rows.
# The app is built apart (build/bench-shell) with the benchmark page embedded in place of the
# interface, so both windows run the same trivial first script. When scripts/bench has built
# the release app, its real interface is measured too, for reference, installed beside its
# sample media as a release build needs them. The harness build takes the media from its tree,
# and its page reports to the harness, which the page's policy admits in the place of the
# usage-event service.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench-shell"

{
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLIVO_BUILD_TESTS=OFF \
    -DPARLIVO_ALLOW_AUTOMATION=OFF -DPARLIVO_PREBUILT_INTERFACE="$root/bench/shell/page" \
    -DPARLIVO_RESOURCES_BESIDE_EXECUTABLE=ON -DPARLIVO_TELEMETRY_BASE_URL=http://127.0.0.1:47913
  cmake --build "$build" -j2 --target parlivo-desktop
  "$root/bench/shell/build-bare-webview" "$build/bare-webview"
  "$root/scripts/generate-sample-media"
  if [ -x "$root/build/release/parlivo-desktop" ]; then
    cmake --install "$root/build/release" --prefix "$root/build/release/staged" >/dev/null
  fi
} >&2

xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24 -nolisten tcp" \
  python3 "$root/bench/shell/shell_bench.py" --app "$build/parlivo-desktop" --bare "$build/bare-webview" \
  --video "$build/public/assets/scenarios/level1.mp4" --interface-app "$root/build/release/staged/bin/parlivo-desktop"
