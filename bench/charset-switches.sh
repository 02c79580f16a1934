#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wall time and peak memory of reading back `zmapdump --kmap` output that
# switches the character set at nearly every compose rule: a zmap of 12,000
# compose rules whose results lie in six different character sets, in turn
# (Cyrillic, Arabic, Greek, Hebrew, Thai, Armenian), dumped with
# `zmapdump --kmap`, then read back by kmap2zmap and keyconv; and the dump
# itself, which checks each rule through the same decoder. The zmaps read
# back must have the bytes of the original.
#
# Usage: bench/charset-switches.sh [BUILD] [BEFORE]   (BUILD: default build/,
# with keyconv, kmap2zmap and zmapdump; BEFORE: another build directory,
# measured the same way). Needs GNU time (/usr/bin/time). Prints Markdown.
set -euo pipefail
export LC_ALL=C
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$repo/build}")
before=${2:+$(realpath "$2")}
[ -x /usr/bin/time ] || { echo "$(basename "$0"): /usr/bin/time is needed (Debian package time)" >&2; exit 1; }
for b in "$build" ${before:+"$before"}; do
    for p in keyconv kmap2zmap zmapdump; do
        [ -x "$b/$p" ] || { echo "$(basename "$0"): no $b/$p (build it first)" >&2; exit 1; }
    done
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# First operands 1 to 127, second 32 to 126: bytes every one of these sets
# reads as ASCII. The results take turns among the six sets.
awk 'BEGIN {
    print "keycode 30 = a"
    split("1072 1575 945 1488 3585 1377", base, " ") # U+0430 U+0627 U+03B1 U+05D0 U+0E01 U+0561
    for (i = 0; i < 12000; i++) {
        first = 1 + int(i / 95); second = 32 + i % 95
        printf "compose %d %d to U+%04x\n", first, second, base[i % 6 + 1] + int(i / 6) % 10
    }
}' > "$work/rules.kmap"
"$build/kmap2zmap" -q "$work/rules.kmap" "$work/rules.zmap" 2> /dev/null

# <label> <command...>: one table row of wall time and peak memory.
measure() {
    local label=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > "$work/out" 2> "$work/err" < /dev/null || {
        echo "$(basename "$0"): $label failed:" >&2
        cat "$work/err" >&2
        exit 1
    }
    read -r seconds kb < "$work/time"
    printf ' %s | %s | %.1f MB |' "$label" "$seconds" "$(echo "$kb / 1024" | bc -l)"
}

row() {
    local b=$1
    measure "zmapdump --kmap" "$b/zmapdump" --kmap "$work/rules.zmap"
    measure "kmap2zmap" "$b/kmap2zmap" "$work/rules.dump" "$work/back.zmap"
    cmp -s "$work/rules.zmap" "$work/back.zmap" || { echo "kmap2zmap changed the zmap" >&2; exit 1; }
    if grep -qx '# keyconv and kmap2zmap both make the same zmap of it.' "$work/rules.dump"; then
        measure "keyconv" "$b/keyconv" "$work/rules.dump" "$work/back.zmap"
        cmp -s "$work/rules.zmap" "$work/back.zmap" || { echo "keyconv changed the zmap" >&2; exit 1; }
    fi
    echo
}

"$build/zmapdump" --kmap "$work/rules.zmap" > "$work/rules.dump"
echo "zmap: $(stat -c %s "$work/rules.zmap") bytes, $(grep -c '^compose' "$work/rules.kmap") compose rules;" \
    "its dump: $(stat -c %s "$work/rules.dump") bytes, $(grep -c '^charset' "$work/rules.dump") charset lines"
echo
echo "| Build | Program | Wall [s] | Peak | Program | Wall [s] | Peak | Program | Wall [s] | Peak |"
echo "|:---|:---|---:|---:|:---|---:|---:|:---|---:|---:|"
if [ -n "$before" ]; then
    printf '| before |'
    row "$before"
fi
printf '| this |'
row "$build"
