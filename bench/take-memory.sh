#!/usr/bin/env bash
# Memory from take to take in one window, on the real app with the mock camera and microphone.
# Prints Markdown rows. PARLIVO_BENCH_TAKES overrides the number of takes (30).
set -euo pipefail
source "$(dirname "$0")/recording/app.bash"
node_on_display "$bench_root/bench/take-memory/take_memory_bench.mjs" "$(scenario_title 1)" "${PARLIVO_BENCH_TAKES:-30}"
