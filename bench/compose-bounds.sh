#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory, time and output size of kmap2zmap and keyconv on the inputs
# that make the most compose rules for their size, gzip-compressed:
#   - 2,000,000 lines `compose as usual` (82 KB), each of which loadkeys
#     reads as the console's 68 Latin-1 rules (kmap2zmap only);
#   - 4,000,000 lines `compose 'a' 'b' to 'c'` (223 KB), one rule each.
# Not a test: it prints a Markdown table.
#
# Usage: bench/compose-bounds.sh [BUILD] [BEFORE]   (BUILD: default build/,
# with keyconv and kmap2zmap; BEFORE: another build directory, measured the
# same way). Each run gets 4 GB of address space. Needs GNU time.
set -euo pipefail
export LC_ALL=C
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$repo/build}")
before=${2:+$(realpath "$2")}
[ -x /usr/bin/time ] || { echo "$(basename "$0"): /usr/bin/time is needed (Debian package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# <line> <count>: a keymap of one key and that line that many times.
lines() { awk -v l="$1" -v n="$2" 'BEGIN { print "keycode 30 = a"; for (i = 0; i < n; i++) print l }'; }
lines "compose as usual" 2000000 | gzip -9 > "$work/usual.kmap.gz"
lines "compose 'a' 'b' to 'c'" 4000000 | gzip -9 > "$work/rules.kmap.gz"

# <build> <program> <input> <label>: one table row.
row() {
    local status=0
    (ulimit -v 4000000; /usr/bin/time -f '%e %M' -o "$work/time" "$1/$2" "$work/$3" "$work/out.zmap" \
        > /dev/null 2>&1 < /dev/null) || status=$?
    read -r seconds kb < "$work/time"
    printf '| %s | %s | %s (%s bytes) | %s | %s | %s MB | %s bytes |\n' "$4" "$2" "$3" \
        "$(stat -c %s "$work/$3")" "$status" "$seconds" "$((kb / 1024))" \
        "$(stat -c %s "$work/out.zmap" 2>/dev/null || echo 0)"
    rm -f "$work/out.zmap"
}

echo "| Build | Program | Input | Status | Wall [s] | Peak | zmap |"
echo "|:---|:---|:---|---:|---:|---:|---:|"
for b in ${before:+"$before"} "$build"; do
    label=this
    [ "$b" = "$build" ] || label=before
    row "$b" kmap2zmap usual.kmap.gz "$label"
    row "$b" kmap2zmap rules.kmap.gz "$label"
    row "$b" keyconv rules.kmap.gz "$label"
done
