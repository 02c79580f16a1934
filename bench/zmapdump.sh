#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zmapdump on the largest mapping table a zmap can hold: every key code 1 to
# 767 in every modifier set, 196,352 records (made by keyconv from a keymap of
# 767 lines of 257 symbols, none of them empty), alone and with compose
# sections of growing size.
#
#   - the listing: instructions of the whole process (callgrind) and peak
#     memory, with BEFORE also those of an earlier zmapdump, whose text must
#     be the same byte for byte;
#   - --svg and --diff: wall time and peak memory as the compose section grows
#     from none to 4 million rules (24 MB), which shows how they scale.
#
# Usage: bench/zmapdump.sh [BUILD] [BEFORE]   (BUILD: default build/, with
# keyconv and zmapdump; BEFORE: another zmapdump binary). Needs valgrind and
# GNU time (/usr/bin/time). Prints Markdown tables.
set -euo pipefail
export LC_ALL=C
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$repo/build}")
before=${2:+$(realpath "$2")}
zmapdump=$build/zmapdump keyconv=$build/keyconv
for p in "$zmapdump" "$keyconv" ${before:+"$before"}; do
    [ -x "$p" ] || { echo "$(basename "$0"): no $p (build it first)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every key code in every modifier set: 257 symbols per line fill the columns
# 0 to 256, and column 256 is set 0 again. `shift` moves the symbols along,
# for a second map in which every record differs.
full_keymap() {
    awk -v shift="$1" 'BEGIN {
        n = split("a b c x y z A B Q one two three exclam at numbersign dollar percent " \
                  "space Return Escape Tab Delete BackSpace F1 F2 F11 F12 Console_1 " \
                  "Console_13 Decr_Console Boot U+00e9 U+20ac u+0141 dead_grave dead_acute " \
                  "dead_tilde Meta_a Control_a Shift_Alt_x KP_7 KP_Add KP_Enter Home End " \
                  "Left Up Insert Remove adiaeresis ssharp eacute nobreakspace Shift AltGr " \
                  "Control Alt Caps_Lock Num_Lock plus minus equal", sym, " ")
        for (k = 1; k <= 767; k++) {
            line = sprintf("keycode %3d =", k)
            for (c = 0; c < 257; c++)
                line = line " " sym[(k * 7 + c * 3 + shift) % n + 1]
            print line
        }
    }'
}

be32() {
    local v=$1
    printf "\\$(printf %03o $((v >> 24 & 255)))\\$(printf %03o $((v >> 16 & 255)))"
    printf "\\$(printf %03o $((v >> 8 & 255)))\\$(printf %03o $((v & 255)))"
}

# with_compose ZMAP RULES BYTE OUT: the mapping records of ZMAP and RULES
# compose records of the character BYTE BYTE (all alike).
with_compose() {
    local zmap=$1 rules=$2 byte=$3 out=$4 mappings
    mappings=$(( ($(stat -c %s "$zmap") - 16) / 12 ))
    {
        printf 'ZMAP'
        be32 1
        be32 "$mappings"
        be32 "$rules"
        tail -c +17 "$zmap" | head -c $((mappings * 12))
        head -c $((rules * 6)) /dev/zero | tr '\0' "$byte"
    } > "$out"
}

full_keymap 0 > "$work/full.kmap"
full_keymap 1 > "$work/other.kmap"
"$keyconv" "$work/full.kmap" "$work/full.zmap"
"$keyconv" "$work/other.kmap" "$work/other.zmap"
records=$(( ($(stat -c %s "$work/full.zmap") - 16) / 12 ))
"$zmapdump" --check "$work/full.zmap" > /dev/null

instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" \
        > /dev/null 2> "$work/callgrind.err"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.err"
}

# Prints "seconds peak-MB" of a run whose output goes to /dev/null.
time_peak() {
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null || true
    # GNU time puts a line about a status other than 0 first.
    tail -n 1 "$work/time" | awk '{ printf "%.2f %.1f", $1, $2 / 1024 }'
}

echo "### The listing of $records mapping records"
echo
echo "| zmapdump | Instructions | Peak memory [MB] | Same text |"
echo "|:---|---:|---:|:---|"
"$zmapdump" "$work/full.zmap" > "$work/after.txt"
for bin in ${before:+"$before"} "$zmapdump"; do
    "$bin" "$work/full.zmap" > "$work/listing.txt"
    same=yes
    cmp -s "$work/listing.txt" "$work/after.txt" || same=no
    read -r _ peak <<< "$(time_peak "$bin" "$work/full.zmap")"
    label=after
    [ "$bin" = "$zmapdump" ] || label=before
    echo "| $label | $(instructions "$bin" "$work/full.zmap") | $peak | $same |"
done
echo
echo "The text is $(stat -c %s "$work/after.txt") bytes."
echo

echo "### --svg and --diff as the file grows"
echo
echo "Both files of --diff differ in every record: the second map has other"
echo "symbols in every column, and compose rules of another character."
echo
echo "| Compose rules | File [MB] | --svg [s] | --svg peak [MB] | --diff [s] | --diff peak [MB] |"
echo "|---:|---:|---:|---:|---:|---:|"
for rules in 0 500000 1000000 2000000 4000000; do
    with_compose "$work/full.zmap" "$rules" a "$work/a.zmap"
    with_compose "$work/other.zmap" "$rules" b "$work/b.zmap"
    size=$(awk -v b="$(stat -c %s "$work/a.zmap")" 'BEGIN { printf "%.1f", b / 1048576 }')
    read -r svg_s svg_mb <<< "$(time_peak "$zmapdump" --svg "$work/a.zmap")"
    read -r diff_s diff_mb <<< "$(time_peak "$zmapdump" --diff "$work/a.zmap" "$work/b.zmap")"
    echo "| $rules | $size | $svg_s | $svg_mb | $diff_s | $diff_mb |"
done
