#!/usr/bin/env bash
# Recording benchmarks on the real app: composition of a ~5 s scenario and a 5 s response, and the
# save of a 60 s combined video. Prints Markdown rows. The app is built apart (build/bench-recording),
# optimised like the release but letting WebDriver drive it, so that the native composer runs at
# the speed the clinician gets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench-recording"
{
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLIVO_BUILD_TESTS=OFF -DPARLIVO_ALLOW_AUTOMATION=ON
  cmake --build "$build" -j2 --target parlivo-desktop
  "$root/scripts/generate-sample-media"
} >&2
# Scenario 29 is the longest bundled sample (about 5.6 s), the nearest to the 5 s goal case.
export PARLIVO_E2E_BINARY="$build/parlivo-desktop"
xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24 -nolisten tcp" \
  node "$root/bench/recording/recording_bench.mjs" "$root/public/assets/scenarios/level29.mp4" \
  "$(node -e 'const t = require(process.argv[1]); console.log(t.find((s) => s.id === 29).title)' "$root/ui/src/catalog/scenario-table.json")" \
  2> >(grep -v -e ALSA -e "AL lib" -e D-Bus -e automatic-eos >&2)
