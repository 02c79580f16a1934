#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Converts every layout and variant of the XKB registry with an xkb2zmap
# (the defaults: C.UTF-8 compose rules), two at a time, and measures the
# zmaps against libxkbcommon's own answers with bench/xkb_agreement (the
# measure of the registry test, test/support/xkb_agreement.h): character
# records of key codes 1-255 in the 16 sets, and compose sequences, with
# what disagrees counted by cause. Give an earlier xkb2zmap to measure it
# the same way.
#
# Usage: bench/xkb2zmap-agreement.sh [BUILD] [XKB2ZMAP]
#   BUILD (default build-bench, configured with -DKEYCONV_BUILD_BENCHMARKS=ON)
#   holds bench/xkb_agreement; XKB2ZMAP defaults to BUILD/xkb2zmap.
# Environment: XKB_AGREEMENT_PAIRS=1 adds the tables of each pair that
# disagrees anywhere.
set -euo pipefail
export LC_ALL=C
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$repo/build-bench}")
xkb2zmap=$(realpath "${2:-$build/xkb2zmap}")
measure=$build/bench/xkb_agreement
for tool in "$xkb2zmap" "$measure"; do
    [ -x "$tool" ] || { echo "xkb2zmap-agreement.sh: no $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$xkb2zmap" --list | cut -f1,2 > "$work/pairs.tsv"
while IFS=$'\t' read -r layout variant; do
    printf '%s\0%s\0' "$layout" "$variant"
done < "$work/pairs.tsv" \
    | XKB2ZMAP=$xkb2zmap OUT=$work xargs -0 -n 2 -P 2 sh -c \
        '"$XKB2ZMAP" ${2:+--variant "$2"} "$1" "$OUT/$1${2:+_$2}.zmap" 2>/dev/null || true' _
"$measure" "$work"
