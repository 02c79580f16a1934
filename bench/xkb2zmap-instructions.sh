#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Instructions of whole runs (callgrind): `xkb2zmap LAYOUT out.zmap` beside
# `xkbcli compile-keymap --layout LAYOUT` for us, de and fr, with the
# defaults (model pc105, the Compose file of C.UTF-8 for xkb2zmap; xkbcli
# reads none), and an earlier xkb2zmap when given.
#
# xkb2zmap compiles in a child process. Callgrind follows it, but a forked
# child starts with the counts of its parent; with --dump-before=fork the
# parent's counts are written out and cleared just before each fork, so the
# parts of all processes add up to the whole run, each instruction once.
# xkbcli starts its compile-keymap tool with exec (followed with
# --trace-children=yes); its processes are added up the same way.
# Dynamic loading and start-up are included, the kernel's work is not.
#
# Then the wall time of the same runs beside xkbcli, in pairs
# (bench/pairtime.cpp: the median of the per-pair ratios, RUNS pairs,
# default 20; 0 leaves it out), for xkb2zmap and BEFORE alike.
#
# Usage: bench/xkb2zmap-instructions.sh [XKB2ZMAP] [BEFORE]
# Prints Markdown tables.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
xkb2zmap=$(realpath "${1:-$repo/build/xkb2zmap}")
before=${2:+$(realpath "$2")}
command -v valgrind >/dev/null || { echo "xkb2zmap-instructions.sh: valgrind is needed" >&2; exit 1; }
command -v xkbcli >/dev/null || { echo "xkb2zmap-instructions.sh: xkbcli is needed (libxkbcommon-tools)" >&2; exit 1; }

runs=${RUNS:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/xkb2zmap-instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
if [ "$runs" -gt 0 ]; then
    ${CXX:-c++} -O2 -std=c++20 -o "$work/pairtime" "$repo/bench/pairtime.cpp"
fi

# count <program> <args...>: the instructions of every process of the run.
count() {
    rm -f cg.*
    valgrind --tool=callgrind --trace-children=yes --dump-before=fork --callgrind-out-file="$work/cg.%p" \
        "$@" > /dev/null 2> valgrind.txt || { cat valgrind.txt >&2; return 1; }
    cat cg.* | sed -n 's/^summary: \([0-9]*\)$/\1/p' | awk '{ s += $1 } END { print s }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
group() { echo "$1" | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta'; }

if [ -n "$before" ]; then
    echo "| Layout | xkbcli compile-keymap | xkb2zmap before | xkb2zmap | xkb2zmap / xkbcli | before / xkbcli |"
    echo "|:---|---:|---:|---:|---:|---:|"
else
    echo "| Layout | xkbcli compile-keymap | xkb2zmap | xkb2zmap / xkbcli |"
    echo "|:---|---:|---:|---:|"
fi
for layout in us de fr; do
    peer=$(count xkbcli compile-keymap --layout "$layout")
    mine=$(count "$xkb2zmap" "$layout" "$work/out.zmap")
    if [ -n "$before" ]; then
        old=$(count "$before" "$layout" "$work/before.zmap")
        cmp -s "$work/out.zmap" "$work/before.zmap" || echo "($layout: the outputs differ)" >&2
        echo "| $layout | $(group "$peer") | $(group "$old") |" \
             "$(group "$mine") | $(ratio "$mine" "$peer") | $(ratio "$old" "$peer") |"
    else
        echo "| $layout | $(group "$peer") | $(group "$mine") |" \
             "$(ratio "$mine" "$peer") |"
    fi
done

[ "$runs" -gt 0 ] || exit 0
# paired <label> <xkb2zmap> <layout>: the median ratio of wall times against
# xkbcli, and the median page faults of each.
paired() {
    "$work/pairtime" "$runs" "$1" - "$2" "$3" "$work/paired.zmap" -- \
        xkbcli - "$(command -v xkbcli)" compile-keymap --layout "$3" |
        awk -F'\t' '{ printf "%s | %s | %s", $5, $6, $7 }'
}
echo
echo "Wall time beside xkbcli compile-keymap, $runs pairs each (median of the per-pair ratios; minor page faults, medians):"
echo
echo "| Layout | Build | xkb2zmap / xkbcli | faults xkb2zmap | faults xkbcli |"
echo "|:---|:---|---:|---:|---:|"
for layout in us de fr; do
    echo "| $layout | this | $(paired xkb2zmap "$xkb2zmap" "$layout") |"
    [ -z "$before" ] || echo "| $layout | before | $(paired before "$before" "$layout") |"
done
