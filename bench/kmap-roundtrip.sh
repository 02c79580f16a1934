#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The round trip of zmapdump --kmap on real maps: every console-data keymap
# that keyconv converts, and every layout and variant of the XKB registry
# through xkb2zmap. Each zmap X goes through
#     zmapdump --kmap X > X.kmap;  keyconv X.kmap Y
# and counts as exact when zmapdump ends with status 0, keyconv warns about
# nothing and Y has the bytes of X. Where zmapdump ends with status 5, the
# records it could not write are counted by cause from its standard error,
# and `zmapdump --diff X Y` must show exactly those as only in X: nothing
# changed, nothing added.
#
# Usage: bench/kmap-roundtrip.sh [BUILD]   (BUILD: default build/, with
# keyconv, zmapdump and xkb2zmap in it). Prints Markdown tables.
set -euo pipefail
export LC_ALL=C
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$repo/build}")
cache=${KEYCONV_CACHE_DIR:-${KEYCONV_CACHE:-$repo/.cache}}
keyconv=$build/keyconv zmapdump=$build/zmapdump xkb2zmap=$build/xkb2zmap
for p in "$keyconv" "$zmapdump"; do
    [ -x "$p" ] || { echo "$(basename "$0"): no $p (build it first)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A lost_records lost_maps
maps=0 exact=0 lossy=0 wrong=0

# One zmap through the round trip; adds to the counts of the current set.
round_trip() {
    local name=$1 zmap=$2 status
    maps=$((maps + 1))
    status=0
    "$zmapdump" --kmap "$zmap" > "$work/x.kmap" 2> "$work/x.err" < /dev/null || status=$?
    "$keyconv" "$work/x.kmap" "$work/y.zmap" > "$work/k.err" 2>&1 < /dev/null || true
    if [ "$status" = 0 ]; then
        if [ ! -s "$work/k.err" ] && cmp -s "$zmap" "$work/y.zmap"; then
            exact=$((exact + 1))
        else
            wrong=$((wrong + 1))
            echo "NOT THE SAME: $name" >&2
        fi
        return
    fi
    if [ "$status" != 5 ]; then
        wrong=$((wrong + 1))
        echo "STATUS $status: $name" >&2
        return
    fi
    lossy=$((lossy + 1))
    local records=0 rules=0 line count cause
    while IFS= read -r line; do
        # zmapdump: FILE: N mapping records cannot be written: CAUSE
        [[ $line =~ :\ ([0-9]+)\ (mapping\ records|compose\ rules)\ cannot\ be\ written:\ (.*)$ ]] || continue
        count=${BASH_REMATCH[1]} cause="${BASH_REMATCH[2]}: ${BASH_REMATCH[3]}"
        lost_records[$set|$cause]=$(( ${lost_records[$set|$cause]:-0} + count ))
        lost_maps[$set|$cause]=$(( ${lost_maps[$set|$cause]:-0} + 1 ))
        if [ "${BASH_REMATCH[2]}" = "mapping records" ]; then
            records=$((records + count))
        else
            rules=$((rules + count))
        fi
    done < "$work/x.err"
    # What keyconv made of the source lacks exactly the records counted.
    local summary
    summary=$("$zmapdump" --diff "$zmap" "$work/y.zmap" < /dev/null | tail -n 1 || true)
    local expect="0 mapping records changed; only in '$zmap': $records mapping records, $rules compose rules; only in '$work/y.zmap': 0 mapping records, 0 compose rules"
    if [ "$summary" != "$expect" ]; then
        wrong=$((wrong + 1))
        echo "LOSSES DO NOT MATCH: $name: $summary" >&2
    fi
}

report() {
    local title=$1
    echo "### $title"
    echo
    echo "$maps maps: $exact exact, $lossy with records the source cannot say, $wrong wrong."
    echo
    local any=no key
    for key in "${!lost_records[@]}"; do
        [ "${key%%|*}" = "$set" ] && any=yes
    done
    if [ "$any" = yes ]; then
        echo "| Cause | Records or rules | Maps |"
        echo "|:---|---:|---:|"
        for key in "${!lost_records[@]}"; do
            [ "${key%%|*}" = "$set" ] || continue
            echo "| ${key#*|} | ${lost_records[$key]} | ${lost_maps[$key]} |"
        done | sort
        echo
    fi
}

set=console
"$repo/test/consoledata/fetch.sh" "$cache" > /dev/null
(
    cd "$cache/console-data/plain"
    find keymaps -name '*.kmap' | sort
) > "$work/keymaps"
while IFS= read -r keymap; do
    if (cd "$cache/console-data/plain" && "$keyconv" "$keymap" "$work/x.zmap" > /dev/null 2>&1 < /dev/null); then
        round_trip "$keymap" "$work/x.zmap"
    fi
done < "$work/keymaps"
report "console-data keymaps that keyconv converts"

if [ -x "$xkb2zmap" ]; then
    set=xkb maps=0 exact=0 lossy=0 wrong=0
    "$xkb2zmap" --list > "$work/pairs"
    while IFS= read -r pair; do
        # layout TAB variant TAB description; the variant may be empty.
        layout=${pair%%$'\t'*} rest=${pair#*$'\t'}
        variant=${rest%%$'\t'*}
        args=("$layout")
        [ -n "$variant" ] && args=(--variant "$variant" "$layout")
        if "$xkb2zmap" "${args[@]}" "$work/x.zmap" > /dev/null 2>&1 < /dev/null; then
            round_trip "$layout($variant)" "$work/x.zmap"
        fi
    done < "$work/pairs"
    report "XKB registry pairs through xkb2zmap"
fi
