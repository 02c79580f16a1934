#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Which registry layouts a change of xkb2zmap changes, and why: every pair
# converted by `--all` with two builds (the defaults), the zmaps compared
# byte for byte, and each that differs described by zmapdump (of this
# tree) on both sides. A pair counts once, under the first cause that
# its changed lines show:
#   - "dead key after dead_horn": a record of a dead key whose Zv key code
#     lies above 0x01001262 (its compose rules then change too),
#   - "letter flag on a dead key": another dead-key record changed (the
#     flag is all that changes there),
#   - "other": any other changed line.
# Usage: bench/xkb2zmap-changes.sh BEFORE [XKB2ZMAP [ZMAPDUMP]]
# Prints a Markdown table, and the pairs of each cause on standard error.
set -euo pipefail
export LC_ALL=C
repo=$(cd "$(dirname "$0")/.." && pwd)
before=$(realpath "$1")
after=$(realpath "${2:-$repo/build/xkb2zmap}")
zmapdump=$(realpath "${3:-$repo/build/zmapdump}")
work=$(mktemp -d "${TMPDIR:-/tmp}/xkb2zmap-changes.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$before" --all "$work/before" > /dev/null 2>&1 || true
"$after" --all "$work/after" > /dev/null 2>&1 || true
total=0 changed=0 dead=0 letter=0 other=0
for f in "$work"/after/*.zmap; do
    name=$(basename "$f" .zmap)
    total=$((total + 1))
    cmp -s "$f" "$work/before/$name.zmap" && continue
    changed=$((changed + 1))
    causes=$(diff <("$zmapdump" "$work/before/$name.zmap" | sed 1d) <("$zmapdump" "$f" | sed 1d) |
        awk '/^[<>]/ {
                 if ($0 ~ /0x[0-9a-f]*0012(6[3-9a-f]|[7-9][0-9a-f])/ || $0 ~ /dead_(stroke|abovecomma|abovereversedcomma|doublegrave|below|invertedbreve|currency|greek|lowline|aboveverticalline|longsolidus|small_schwa|capital_schwa|[aeiouAEIOU]\>)/) d = 1
                 else if ($0 ~ /dead key/) l = 1
                 else o = 1
             }
             END { printf "%s%s%s", d ? "D" : "", l ? "L" : "", o ? "O" : "" }' || true)
    case $causes in
    *D*) dead=$((dead + 1)); echo "dead key after dead_horn: $name" >&2 ;;
    *L*) letter=$((letter + 1)); echo "letter flag on a dead key: $name" >&2 ;;
    *O*) other=$((other + 1)); echo "other: $name" >&2 ;;
    esac
done
echo "| Pairs converted | Output changed | dead key after dead_horn | letter flag on a dead key | other |"
echo "|---:|---:|---:|---:|---:|"
echo "| $total | $changed | $dead | $letter | $other |"
