#!/usr/bin/env bash
# Memory from take to take in one window, on the real app with the mock camera and microphone.
# Prints Markdown rows. The app is built apart (build/bench-recording) like the recording bench.
# PARLIVO_BENCH_TAKES overrides the number of takes (30).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench-recording"
{
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLIVO_BUILD_TESTS=OFF -DPARLIVO_ALLOW_AUTOMATION=ON
  cmake --build "$build" -j2 --target parlivo-desktop
  "$root/scripts/generate-sample-media"
} >&2
export PARLIVO_E2E_BINARY="$build/parlivo-desktop"
xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24 -nolisten tcp" \
  node "$root/bench/take-memory/take_memory_bench.mjs" \
  "$(node -e 'const t = require(process.argv[1]); console.log(t.find((s) => s.id === 1).title)' "$root/ui/src/catalog/scenario-table.json")" \
  "${PARLIVO_BENCH_TAKES:-30}" \
  2> >(grep -v -e ALSA -e "AL lib" -e D-Bus -e automatic-eos >&2)
