#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds kmap2zmap, and keyconv for contrast, to what the console's own keymap
# loader makes of every keymap of console-data: for each keymap that
# `loadkeys --unicode --mktable` accepts, the character each key types in
# each modifier set and loadkeys' accent table, against the zmap
# (bench/kmap_measure). A conversion that fails keeps nothing. Keymaps that
# loadkeys refuses are counted apart.
# Prints the totals and the keymaps that lose anything, and writes them, with
# the machine and the date, as the section "kmap2zmap against loadkeys" of
# bench/RESULTS.md (replacing that section only).
#
# Usage: bench/kmap2zmap.sh [BUILD]   (default: build-bench, configured with
#        -DKEYCONV_BUILD_BENCHMARKS=ON; it holds kmap2zmap, keyconv and
#        bench/kmap_measure)
# Environment: KEYCONV_CACHE (default: <repo>/.cache), RESULTS (default:
# bench/RESULTS.md). loadkeys is the one on PATH, or Debian's kbd package
# downloaded into the cache (never installed).
set -euo pipefail
build_dir=$(realpath "${1:-$(dirname "$0")/../build-bench}")
source "$(dirname "$0")/common.sh" "$build_dir/keyconv"
kmap2zmap=$build_dir/kmap2zmap
measure=$build_dir/bench/kmap_measure
results=${RESULTS:-$repo/bench/RESULTS.md}
for tool in "$kmap2zmap" "$measure"; do
    [ -x "$tool" ] || { echo "kmap2zmap.sh: no $tool (build $build_dir first)" >&2; exit 1; }
done
loadkeys=$(command -v loadkeys || peer)

console_data
work=$(mktemp -d "${TMPDIR:-/tmp}/kmap2zmap-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# What a failed conversion is measured as: a zmap without records.
printf 'ZMAP\0\0\0\1\0\0\0\0\0\0\0\0' > "$work/empty.zmap"

# One line per keymap that loadkeys accepts: its name, then for kmap2zmap
# and for keyconv the exit status and the four counts of kmap_measure.
cd "$cache/console-data/plain"
refused=0
while IFS= read -r map; do
    if ! "$loadkeys" --unicode --mktable "$map" > "$work/table.c" 2> /dev/null; then
        refused=$((refused + 1))
        continue
    fi
    line=$map
    for tool in "$kmap2zmap" "$keyconv"; do
        rm -f "$work/out.zmap"
        status=0
        "$tool" "$map" "$work/out.zmap" 2> /dev/null || status=$?
        zmap=$work/out.zmap
        [ "$status" -eq 0 ] || zmap=$work/empty.zmap
        line="$line $status $("$measure" "$work/table.c" "$zmap")"
    done
    echo "$line"
done < <(find keymaps -name '*.kmap' | sort) > "$work/lines"

# Columns: 1 keymap; kmap2zmap 2 status, 3 cells, 4 kept, 5 accents, 6 kept;
# keyconv 7 status, 8 cells, 9 kept, 10 accents, 11 kept.
summary() { # summary <first column of the program>
    awk -v s="$1" '{ n++; failed += ($s != 0); c += $(s+1); k += $(s+2); a += $(s+3); ak += $(s+4) }
        END { printf "%d\t%d\t%d\t%d\t%.2f\t%d\t%d\t%.2f\n", n, n - failed, c, k, 100 * k / c, a, ak, 100 * ak / a }' \
        "$work/lines"
}
k2z=$(summary 2)
kc=$(summary 7)
col() { echo "$1" | cut -f"$2"; }
out=$work/section.md
{
    echo "## kmap2zmap against loadkeys"
    echo
    echo "Written by bench/kmap2zmap.sh."
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- kmap2zmap and keyconv $(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo '?'); $("$loadkeys" --version 2>&1 | head -n 1); console-data $(cat "$cache/console-data/PACKAGE")"
    echo
    echo "Every keymap of console-data, converted in the package's root as \`PROGRAM KEYMAP out.zmap\`,"
    echo "against \`loadkeys --unicode --mktable KEYMAP\`: a cell is a key code (1 to 255) in a modifier"
    echo "set where loadkeys types a character a user sees (a Unicode character, a Latin-1 or letter"
    echo "action, a keypad key with NumLock on; no control character); it is kept when the zmap's"
    echo "record there has that character. An accent entry is kept when the zmap has the same"
    echo "compose rule. A failed conversion keeps nothing."
    echo
    echo "| | kmap2zmap | keyconv |"
    echo "|:---|---:|---:|"
    echo "| Keymaps that loadkeys accepts | $(col "$k2z" 1) | $(col "$kc" 1) |"
    echo "| ... that convert | $(col "$k2z" 2) | $(col "$kc" 2) |"
    echo "| Character cells of loadkeys | $(col "$k2z" 3) | $(col "$kc" 3) |"
    echo "| ... kept | $(col "$k2z" 4) ($(col "$k2z" 5) %) | $(col "$kc" 4) ($(col "$kc" 5) %) |"
    echo "| Accent table entries of loadkeys | $(col "$k2z" 6) | $(col "$kc" 6) |"
    echo "| ... kept | $(col "$k2z" 7) ($(col "$k2z" 8) %) | $(col "$kc" 7) ($(col "$kc" 8) %) |"
    echo
    echo "Keymaps that loadkeys refuses (not counted above): $refused."
    echo
    echo "Keymaps where kmap2zmap keeps less than all (cells lost, accent entries lost):"
    echo
    awk '$2 != 0 || $4 < $3 || $6 < $5 { printf "- %s: %s%d, %d\n", $1, ($2 != 0 ? "fails, " : ""), $3 - $4, $5 - $6 }' \
        "$work/lines"
    echo
    echo "kmap2zmap(1), DIFFERENCES FROM LOADKEYS, says which differences are meant."
    echo
} > "$out"

cat "$out"
source "$repo/bench/results.sh"
replace_section "kmap2zmap against loadkeys" "$out" "$results"
