# Sourced by the benchmarks that drive the real app: builds it apart (build/bench-recording),
# optimised like the release but letting WebDriver drive it, so that the native composer runs at
# the speed the clinician gets, and finding the sample media beside it as a dev build does;
# generates the media; points the WebDriver session at the app.
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bench_build="$bench_root/build/bench-recording"
{
  cmake -S "$bench_root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLIVO_BUILD_TESTS=OFF -DPARLIVO_ALLOW_AUTOMATION=ON \
    -DPARLIVO_RESOURCES_BESIDE_EXECUTABLE=ON
  cmake --build "$bench_build" -j2 --target parlivo-desktop
  "$bench_root/scripts/generate-sample-media"
} >&2
export PARLIVO_E2E_BINARY="$bench_build/parlivo-desktop"

# The catalog's title of scenario $1, as the library shows it.
scenario_title() {
  node -e 'const t = require(process.argv[1]); console.log(t.find((s) => s.id === Number(process.argv[2])).title)' \
    "$bench_root/ui/src/catalog/scenario-table.json" "$1"
}

# Runs a Node script on a display of its own, without the audio and bus chatter of the web engine.
node_on_display() {
  xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24 -nolisten tcp" node "$@" \
    2> >(grep -v -e ALSA -e "AL lib" -e D-Bus -e automatic-eos >&2)
}
