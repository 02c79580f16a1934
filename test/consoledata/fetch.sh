#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches Debian's console-data package (downloaded, never installed) at the
# version that the golden data was made from, and lays out its keymaps twice
# under the cache directory:
#   <cache>/console-data/compressed/keymaps   as shipped (*.kmap.gz, *.inc.gz)
#   <cache>/console-data/plain/keymaps        the same tree gunzipped
#   <cache>/console-data/PACKAGE              the name of the .deb file
# Usage: fetch.sh <cache-dir>. Exits 0 when both trees of that version are
# there. Otherwise it says why on standard error and exits 1, and leaves the
# cache as it was: another version of the package is never taken instead.
set -eu
version=2:1.12-9
deb="console-data_${version/:/%3a}_all.deb"
cache=${1:?usage: fetch.sh <cache-dir>}
dest="$cache/console-data"
if [ -d "$dest/plain/keymaps" ] && [ -d "$dest/compressed/keymaps" ] &&
   [ "$(cat "$dest/PACKAGE" 2>/dev/null)" = "$deb" ]; then
    exit 0
fi
if ! command -v apt-get >/dev/null || ! command -v dpkg-deb >/dev/null; then
    echo "fetch.sh: apt-get and dpkg-deb are needed to fetch console-data $version" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/console-data.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && apt-get download "console-data=$version") >"$work/apt.log" 2>&1; then
    echo "fetch.sh: console-data $version, which the golden data was made from, cannot be" \
         "downloaded: $(tail -n 1 "$work/apt.log")" >&2
    exit 1
fi
if [ ! -f "$work/$deb" ]; then
    echo "fetch.sh: apt-get download gave no $deb" >&2
    exit 1
fi
dpkg-deb -x "$work/$deb" "$work/root"
mkdir -p "$work/out/compressed" "$work/out/plain"
cp -a "$work/root/usr/share/keymaps" "$work/out/compressed/keymaps"
cp -a "$work/root/usr/share/keymaps" "$work/out/plain/keymaps"
find "$work/out/plain/keymaps" -name '*.gz' -exec gunzip -f {} +
echo "$deb" > "$work/out/PACKAGE"
mkdir -p "$cache"
rm -rf "$dest"
mv "$work/out" "$dest"
