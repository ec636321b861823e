#!/usr/bin/env bash
# Recording benchmarks on the real app: composition of a ~5 s scenario and a 5 s response, and the
# save of a 60 s combined video. Prints Markdown rows.
set -euo pipefail
source "$(dirname "$0")/recording/app.bash"
# Scenario 29 is the longest bundled sample (about 5.6 s), the nearest to the 5 s goal case.
node_on_display "$bench_root/bench/recording/recording_bench.mjs" "$bench_root/public/assets/scenarios/level29.mp4" \
  "$(scenario_title 29)"
