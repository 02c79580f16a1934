#!/usr/bin/env bash
# Fetches Debian's console-data package (downloaded, never installed) and lays
# out its keymaps twice under the cache directory:
#   <cache>/console-data/compressed/keymaps   as shipped (*.kmap.gz, *.inc.gz)
#   <cache>/console-data/plain/keymaps        the same tree gunzipped
# Usage: fetch.sh <cache-dir>. Exits 0 when both trees are there.
set -eu
cache=${1:?usage: fetch.sh <cache-dir>}
dest="$cache/console-data"
if [ -d "$dest/plain/keymaps" ] && [ -d "$dest/compressed/keymaps" ]; then
    exit 0
fi
command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null || {
    echo "fetch.sh: apt-get and dpkg-deb are needed" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/console-data.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download console-data >/dev/null 2>&1) || {
    echo "fetch.sh: apt-get download console-data failed" >&2; exit 1; }
dpkg-deb -x "$work"/console-data_*.deb "$work/root"
mkdir -p "$work/out/compressed" "$work/out/plain"
cp -a "$work/root/usr/share/keymaps" "$work/out/compressed/keymaps"
cp -a "$work/root/usr/share/keymaps" "$work/out/plain/keymaps"
find "$work/out/plain/keymaps" -name '*.gz' -exec gunzip -f {} +
ls "$work"/console-data_*.deb | sed 's|.*/||' > "$work/out/PACKAGE"
mkdir -p "$cache"
rm -rf "$dest"
mv "$work/out" "$dest"
