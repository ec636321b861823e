#!/usr/bin/env bash
# Recording benchmarks on the real app (dev build, which lets WebDriver drive it): composition of
# a ~5 s scenario and a 5 s response, and the save of a 60 s combined video. Prints Markdown rows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
{
  cmake --preset dev -S "$root"
  cmake --build "$root/build/dev" -j2 --target parlivo-desktop
  "$root/scripts/generate-sample-media"
} >&2
# Scenario 29 is the longest bundled sample (about 5.6 s), the nearest to the 5 s goal case.
export PARLIVO_E2E_BINARY="$root/build/dev/parlivo-desktop"
xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24 -nolisten tcp" \
  node "$root/bench/recording/recording_bench.mjs" "$root/public/assets/scenarios/level29.mp4" \
  "$(node -e 'const t = require(process.argv[1]); console.log(t.find((s) => s.id === 29).title)' "$root/ui/src/catalog/scenario-table.json")" \
  2> >(grep -v -e ALSA -e "AL lib" -e D-Bus -e automatic-eos >&2)
