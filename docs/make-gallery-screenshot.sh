#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes docs/gallery.png, the screenshot of the gallery that README shows:
# every registry layout converted (xkb2zmap --all), the page written
# (zmapdump --gallery), and headless chromium's view of it on a laptop-sized
# window, narrowed by the filter to the German layouts.
# Usage: docs/make-gallery-screenshot.sh [BUILD]   (default: build/)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/xkb2zmap" --all "$tmp/zmaps" > "$tmp/all.log" 2>&1 || true
"$build/zmapdump" --gallery "$tmp/zmaps"
timeout 600 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --hide-scrollbars \
    --force-device-scale-factor=1 --user-data-dir="$tmp/profile" --virtual-time-budget=8000 \
    --window-size=1366,768 --screenshot="$repo/docs/gallery.png" "file://$tmp/zmaps/index.html#german"
