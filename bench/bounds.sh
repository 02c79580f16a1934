#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory and time of keyconv on hostile inputs, against the bounds it
# promises: peak memory at most 64 MB plus 4 times the longest line, 4,000
# inputs on one command line under 16 MB, and include trees that cost at most
# 4096 file reads however they are nested. Not a test: it prints a table.
#
# Usage: bench/bounds.sh [KEYCONV] [BEFORE]   (default KEYCONV: build/keyconv)
#   BEFORE  an earlier build, measured the same way in a second column group
# Each run gets at most TIMEOUT seconds (default 60) and 2 GB of address
# space, so that a build without the bounds ends instead of taking the machine.
source "$(dirname "$0")/common.sh"
limit=${TIMEOUT:-60}
[ -x /usr/bin/time ] || { echo "bounds.sh: /usr/bin/time is needed (Debian package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/keyconv-bounds.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# ---- the inputs ----
# <word> <count> [separator]: the word that many times, on one line
words() { awk -v w="$1" -v n="$2" -v s="${3:- }" 'BEGIN { for (i = 0; i < n; i++) printf "%s%s", w, s }'; }

mkdir keymaps-dup
{ printf 'keymaps '; words 0-256 5300000 ,; printf '\nkeycode 30 = a\n'; } |
    gzip -9 > keymaps-dup/dup.kmap.gz
{ words a 10000000; printf '\nkeycode 30 = a\n'; } > letters.kmap
{ printf 'keycode 30 = a\n'; words shift 3000000; printf 'keycode 31 = b\n'; } > modifiers.kmap
{ printf 'keycode 30 = a\nkeycode 31 = '; words Escape 2000000; echo; } > symbols.kmap

# One line of 200 MB, gzip-compressed to 194 KB, in the words that copy it:
# an include name, a character set name, a symbol.
mkdir long-gz
longword() { awk 'BEGIN { for (i = 0; i < 10000000; i++) printf "aaaaaaaaaaaaaaaaaaaa" }'; }
{ printf 'keycode 30 = a\ninclude "'; longword; printf '"\n'; } | gzip -9 > long-gz/include.kmap.gz
{ printf 'keycode 30 = a\ncharset '; longword; printf '\n'; } | gzip -9 > long-gz/charset.kmap.gz
{ printf 'keycode 30 = a\nkeycode 31 = '; longword; printf '\n'; } | gzip -9 > long-gz/symbol.kmap.gz

mkdir zero
ln -s /dev/zero zero/zero.inc
printf 'keycode 30 = a\ninclude "zero"\nkeycode 31 = b\n' > zero/main.kmap

mkdir many
for i in $(seq 1 4000); do printf 'keycode %d = a\n' $(( i % 767 + 1 )) > "many/$i.kmap"; done
many_args=()
for i in $(seq 1 4000); do many_args+=("many/$i.kmap"); done

mkdir tree
for i in $(seq 0 30); do
    if [ "$i" -lt 30 ]; then
        printf 'include "t%d"\ninclude "t%d"\n' $((i + 1)) $((i + 1)) > "tree/t$i.inc"
    else
        printf 'keycode 30 = a\n' > "tree/t$i.inc"
    fi
done
cp tree/t0.inc tree/main.kmap

mkdir full
awk 'BEGIN {
    print "keymaps 0-255"
    for (k = 1; k <= 767; k++) {
        line = "keycode " k " ="
        for (c = 0; c < 256; c++) line = line " a"
        print line
    }
    for (i = 0; i < 4096; i++) print "include \"empty\""
}' > full/main.kmap
: > full/empty.inc

longest() { # the longest line of a file, in bytes, gzip or not
    if [ "${1%.gz}" != "$1" ]; then gzip -dc "$1"; else cat "$1"; fi |
        awk '{ if (length($0) + 1 > m) m = length($0) + 1 } END { print m + 0 }'
}

# measure <binary> <args...>: "status seconds peak_kb"
measure() {
    local bin=$1
    shift
    set +e
    rm -f "$work/time.txt"
    (ulimit -v 2000000; /usr/bin/time -f '%e %M' -o "$work/time.txt" \
        timeout "$limit" "$bin" "$@" "$work/out.zmap" > /dev/null 2> /dev/null)
    local status=$?
    set -e
    local t m
    read -r t m < <(tail -n 1 "$work/time.txt" 2>/dev/null || echo "- 0")
    [ "$status" = 124 ] && t=">$limit"
    echo "$status $t $m"
}

cases=(
    "keymaps line of 5.3 million pieces 0-256 (gzip)|keymaps-dup/dup.kmap.gz"
    "10 million one-letter words on one line|letters.kmap"
    "3 million modifier words before keycode|modifiers.kmap"
    "2 million symbols on one keycode line|symbols.kmap"
    "include name of 200 MB (gzip, 194 KB)|long-gz/include.kmap.gz"
    "charset name of 200 MB (gzip, 194 KB)|long-gz/charset.kmap.gz"
    "symbol of 200 MB (gzip, 194 KB)|long-gz/symbol.kmap.gz"
    "include of a link to /dev/zero|zero/main.kmap"
    "4,000 inputs on the command line|@many"
    "31 files, each including the next twice|tree/main.kmap"
    "4096 includes of an empty file after a full table|full/main.kmap"
)

printf '| Case | Longest line | Bound |'
[ -n "$before" ] && printf ' Before: status | time [s] | peak |'
printf ' Status | Time [s] | Peak | Within |\n|:---|---:|---:|'
[ -n "$before" ] && printf -- '---:|---:|---:|'
printf -- '---:|---:|---:|:---|\n'
for c in "${cases[@]}"; do
    name=${c%%|*}
    input=${c#*|}
    if [ "$input" = @many ]; then
        args=("${many_args[@]}")
        line=-
        bound_kb=$(( 16 * 1024 ))
    else
        args=("$input")
        line=$(longest "$input")
        bound_kb=$(( 64 * 1024 + 4 * line / 1024 ))
    fi
    printf '| %s | %s | %d MB |' "$name" "$line" $(( bound_kb / 1024 ))
    if [ -n "$before" ]; then
        read -r s t m < <(measure "$before" "${args[@]}")
        printf ' %s | %s | %d MB |' "$s" "$t" $(( m / 1024 ))
    fi
    read -r s t m < <(measure "$keyconv" "${args[@]}")
    within=no
    [ "$m" -le "$bound_kb" ] && [ "$t" != ">$limit" ] && [ "$s" -lt 6 ] && within=yes
    printf ' %s | %s | %.1f MB | %s |\n' "$s" "$t" "$(awk -v m="$m" 'BEGIN { print m / 1024 }')" "$within"
done
