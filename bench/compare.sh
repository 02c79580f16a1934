#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wall time of whole runs, measured in pairs (bench/pairtime.cpp): each pair
# runs both commands once, alternating which goes first, and the tables give
# the median time of each side and the median of the per-pair ratios.
#   - keyconv against `loadkeys --mktable` (downloaded by bench/common.sh) on console-data
#     keymaps, one at a time and all of them in a row;
#   - with BEFORE: that earlier keyconv build against this one, on the same
#     keymaps and on the stress keymaps of gen-stress.sh.
# Both programs run in the same empty working directory with absolute keymap
# names and write their output to a regular file in another directory
# (loadkeys through its standard output); standard error goes to /dev/null.
#
# Usage: bench/compare.sh [KEYCONV] [BEFORE]   (default KEYCONV: build/keyconv)
# Environment: KEYCONV_CACHE (default: <repo>/.cache), RUNS (pairs per
# table row, default 200; the rows of all keymaps in a row and of the stress
# keymaps take a tenth of that, at least 5).
# Prints Markdown tables.
source "$(dirname "$0")/common.sh"
runs=${RUNS:-200}
few=$(( runs / 10 < 5 ? 5 : runs / 10 ))

console_data
loadkeys=$(peer)
keymaps="$cache/console-data/plain/keymaps/i386"
stress=$(stress_keymaps)

work=$(mktemp -d "${TMPDIR:-/tmp}/keyconv-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/cwd" "$work/out"
out="$work/out"
${CXX:-c++} -O2 -std=c++20 -o "$work/pairtime" "$repo/bench/pairtime.cpp"
cd "$work/cwd"

# Keymaps that both convert.
: > "$work/both.txt"
while IFS= read -r f; do
    "$keyconv" "$f" "$out/k.zmap" 2>/dev/null && "$loadkeys" --mktable "$f" >/dev/null 2>&1 &&
        echo "$f" >> "$work/both.txt"
done < <(find "$keymaps" -name '*.kmap' | sort)
count=$(wc -l < "$work/both.txt")
cat > "$work/all.sh" <<'SH'
# all.sh keyconv|loadkeys <program> <list> <out dir>: converts every keymap of the list.
while IFS= read -r f; do
    if [ "$1" = keyconv ]; then "$2" "$f" "$4/all.zmap" || exit 1
    else "$2" --mktable "$f" > "$4/all.c" || exit 1; fi
done < "$3"
SH

# row <name> <runs> <A: label out cmd...> -- <B: label out cmd...>
row() {
    local name=$1 n=$2
    shift 2
    "$work/pairtime" "$n" "$@" | awk -F'\t' -v name="$name" -v n="$n" \
        '{ printf "| %s | %d | %.2f | %.2f | %.3f | %d | %d |\n", name, n, $3, $4, $5, $6, $7 }'
}
header() { # header <label A> <label B>
    echo "| Input | Pairs | $1 [ms] | $2 [ms] | Ratio | Faults $1 | Faults $2 |"
    echo "|:---|---:|---:|---:|---:|---:|---:|"
}

echo "### keyconv against loadkeys --mktable"
echo
echo "Ratio: median of the per-pair ratios keyconv / loadkeys. Times and page faults: medians."
echo
header keyconv loadkeys
for name in qwertz/de-latin1 azerty/fr-latin1 qwerty/us qwertz/de qwerty/uk dvorak/dvorak; do
    f="$keymaps/$name.kmap"
    row "$name" "$runs" keyconv - "$keyconv" "$f" "$out/k.zmap" \
        -- loadkeys "$out/l.c" "$loadkeys" --mktable "$f"
done
row "all $count i386 keymaps that both convert, in a row" "$few" \
    keyconv - /bin/sh "$work/all.sh" keyconv "$keyconv" "$work/both.txt" "$out" \
    -- loadkeys - /bin/sh "$work/all.sh" loadkeys "$loadkeys" "$work/both.txt" "$out"

if [ -n "$before" ]; then
    echo
    echo "### This keyconv against the earlier build"
    echo
    echo "Ratio: median of the per-pair ratios new / before."
    echo
    header new before
    for name in qwertz/de-latin1 azerty/fr-latin1 qwerty/us; do
        f="$keymaps/$name.kmap"
        row "$name" "$runs" new - "$keyconv" "$f" "$out/n.zmap" -- before - "$before" "$f" "$out/b.zmap"
        row "$name --header" "$runs" new - "$keyconv" --header "$f" "$out/n.h" \
            -- before - "$before" --header "$f" "$out/b.h"
    done
    row "all $count i386 keymaps, in a row" "$few" \
        new - /bin/sh "$work/all.sh" keyconv "$keyconv" "$work/both.txt" "$out" \
        -- before - /bin/sh "$work/all.sh" keyconv "$before" "$work/both.txt" "$out"
    for name in wide long compose includes/main; do
        n=$few
        [ "$name" = long ] && n=5
        row "stress $name.kmap" "$n" new - "$keyconv" "$stress/$name.kmap" "$out/n.zmap" \
            -- before - "$before" "$stress/$name.kmap" "$out/b.zmap"
    done
fi
