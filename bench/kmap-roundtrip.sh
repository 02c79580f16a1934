#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The round trip of zmapdump --kmap on real maps: every console-data keymap
# that keyconv converts and every one that kmap2zmap converts, and every
# layout and variant of the XKB registry through xkb2zmap. Each zmap X goes
# through
#     zmapdump --kmap X > X.kmap;  kmap2zmap X.kmap Y
# and counts as exact when zmapdump ends with status 0 and no message,
# kmap2zmap warns about nothing and Y has the bytes of X. Where the header of
# X.kmap says that keyconv makes the same zmap too, `keyconv X.kmap Z` must
# as well (counted apart). A map that does not come back is named on
# standard error with `zmapdump --diff X Y`.
#
# Usage: bench/kmap-roundtrip.sh [BUILD]   (BUILD: default build/, with
# keyconv, kmap2zmap, zmapdump and xkb2zmap in it). Prints Markdown.
set -euo pipefail
export LC_ALL=C
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$repo/build}")
cache=${KEYCONV_CACHE_DIR:-${KEYCONV_CACHE:-$repo/.cache}}
keyconv=$build/keyconv kmap2zmap=$build/kmap2zmap zmapdump=$build/zmapdump xkb2zmap=$build/xkb2zmap
for p in "$keyconv" "$kmap2zmap" "$zmapdump"; do
    [ -x "$p" ] || { echo "$(basename "$0"): no $p (build it first)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

maps=0 exact=0 both=0 both_exact=0

# One zmap through the round trip; adds to the counts of the current set.
round_trip() {
    local name=$1 zmap=$2 status=0
    maps=$((maps + 1))
    "$zmapdump" --kmap "$zmap" > "$work/x.kmap" 2> "$work/x.err" < /dev/null || status=$?
    "$kmap2zmap" "$work/x.kmap" "$work/y.zmap" > "$work/k.err" 2>&1 < /dev/null || status=$((status + 100))
    if [ "$status" = 0 ] && [ ! -s "$work/x.err" ] && [ ! -s "$work/k.err" ] && cmp -s "$zmap" "$work/y.zmap"; then
        exact=$((exact + 1))
    else
        echo "NOT THE SAME: $name (status $status)" >&2
        cat "$work/x.err" "$work/k.err" >&2
        [ -f "$work/y.zmap" ] && "$zmapdump" --diff "$zmap" "$work/y.zmap" < /dev/null >&2 || true
    fi
    if grep -qx '# keyconv and kmap2zmap both make the same zmap of it.' "$work/x.kmap"; then
        both=$((both + 1))
        if "$keyconv" "$work/x.kmap" "$work/z.zmap" > "$work/c.err" 2>&1 < /dev/null \
            && [ ! -s "$work/c.err" ] && cmp -s "$zmap" "$work/z.zmap"; then
            both_exact=$((both_exact + 1))
        else
            echo "KEYCONV NOT THE SAME: $name" >&2
        fi
    fi
    rm -f "$work/y.zmap" "$work/z.zmap"
}

report() {
    echo "| $1 | $exact of $maps | $both of $maps | $both_exact of $both |"
    maps=0 exact=0 both=0 both_exact=0
}

echo "| Maps | Identical through kmap2zmap | Source keyconv reads too | Identical through keyconv |"
echo "|:---|---:|---:|---:|"

"$repo/test/consoledata/fetch.sh" "$cache" > /dev/null
(
    cd "$cache/console-data/plain"
    find keymaps -name '*.kmap' | sort
) > "$work/keymaps"
for converter in "$keyconv" "$kmap2zmap"; do
    while IFS= read -r keymap; do
        if (cd "$cache/console-data/plain" && "$converter" "$keymap" "$work/x.zmap" > /dev/null 2>&1 < /dev/null); then
            round_trip "$keymap" "$work/x.zmap"
        fi
    done < "$work/keymaps"
    report "console-data keymaps that $(basename "$converter") converts"
done

if [ -x "$xkb2zmap" ]; then
    # One process converts them all.
    mkdir "$work/xkb"
    "$xkb2zmap" --all "$work/xkb" > /dev/null 2>&1 < /dev/null || true
    for zmap in "$work"/xkb/*.zmap; do
        round_trip "$(basename "$zmap")" "$zmap"
    done
    report "XKB registry pairs through xkb2zmap"
fi
