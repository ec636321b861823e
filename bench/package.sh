#!/usr/bin/env bash
# Package benchmarks: the package's size and installed size, apt-get install to the first
# window, and the installed app's start to its client list against a bare WebKitGTK window.
# Installs the package into this machine (as root, or with sudo) and removes it again.
# Prints Markdown rows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench-package"
{
  "$root/scripts/package"
  mkdir -p "$build"
  "$root/bench/shell/build-bare-webview" "$build/bare-webview"
} >&2
deb=$(echo "$root"/build/release/parlivo-desktop_*.deb)
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24 -nolisten tcp" \
  dbus-run-session -- "$root/bench/package/package_bench.py" --deb "$deb" --bare "$build/bare-webview" \
  2> >(grep -v -e ALSA -e "AL lib" -e dbus-daemon -e SpiRegistry >&2)
