#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The round trip of zmapdump --keys and --type on every layout and variant
# of the XKB registry: `xkb2zmap --all DIR` makes the maps, and
# typing_roundtrip checks, map by map in one process, that the keys --keys
# prints for the text of every character the map types give that text back
# through --type. Prints the totals line of typing_roundtrip and the wall
# time of the check.
#
# Usage: bench/typing-roundtrip.sh [BUILD]
#   BUILD  the build directory with xkb2zmap and bench/typing_roundtrip
#          (default: build)
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$repo/build}")
for tool in "$build/xkb2zmap" "$build/bench/typing_roundtrip"; do
    [ -x "$tool" ] || { echo "typing-roundtrip.sh: no $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/typing-roundtrip.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A layout the registry lists without data (such as 'custom') fails to
# convert and makes the status non-zero; the others are checked.
"$build/xkb2zmap" --all "$work/zmaps" > /dev/null 2>&1 || true
echo "zmaps made: $(find "$work/zmaps" -name '*.zmap' | wc -l)"
/usr/bin/time -f 'wall %e s, user %U s, system %S s, peak %M KiB' \
    "$build/bench/typing_roundtrip" "$work/zmaps"
