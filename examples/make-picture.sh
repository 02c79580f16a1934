#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes examples/example.svg, the picture of the bundled example keymap that
# README shows: keyconv converts examples/layouts/example.kmap, zmapdump
# --svg draws it. The test ZmapdumpSvg.ReadmePictureIsCurrent checks that the
# file is what the build makes (KEYCONV_REGENERATE_GOLDEN=1 rewrites it too).
# Usage: examples/make-picture.sh [BUILD]   (default: build/)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
"$build/keyconv" "$repo/examples/layouts/example.kmap" example.zmap
"$build/zmapdump" --svg example.zmap > "$repo/examples/example.svg"
