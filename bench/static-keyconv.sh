#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fully static keyconv experiment: links keyconv of BUILD once more with
# -static (glibc included) and converts every console-data keymap that names
# a character set (`charset "..."`) with both, in the package's root: exit
# status, messages and output must agree. glibc's iconv in a static program
# still loads the converters (gconv modules) of the installed C library at
# run time, together with a second copy of that library; the run tells
# whether they load here. Prints the counts, and the path of the static
# binary when KEEP is set (a file name to copy it to); KEEP_NOW links one
# more, dynamic but bound at load time (-Wl,-z,now), under that name.
#
# Usage: bench/static-keyconv.sh [BUILD]   (default: build, made with Ninja)
# Environment: KEYCONV_CACHE (default: <repo>/.cache), KEEP, KEEP_NOW.
set -euo pipefail
build_dir=$(realpath "${1:-$(dirname "$0")/../build}")
source "$(dirname "$0")/common.sh" "$build_dir/keyconv"
console_data
work=$(mktemp -d "${TMPDIR:-/tmp}/static-keyconv.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The link line of keyconv, writing a static binary instead.
link=$(ninja -C "$build_dir" -t commands keyconv | tail -n 1)
static=$work/keyconv-static
link=${link/ -o keyconv / -static -o $static }
(cd "$build_dir" && eval "$link") 2> "$work/link.txt" ||
    { cat "$work/link.txt" >&2; exit 1; }

cd "$cache/console-data/plain"
maps=0 differ=0
while IFS= read -r map; do
    maps=$((maps + 1))
    a=0 b=0
    "$keyconv" "$map" "$work/dynamic.zmap" 2> "$work/dynamic.err" || a=$?
    "$static" "$map" "$work/static.zmap" 2> "$work/static.err" || b=$?
    if [ "$a" != "$b" ] || ! cmp -s "$work/dynamic.err" "$work/static.err" ||
        { [ "$a" -eq 0 ] && ! cmp -s "$work/dynamic.zmap" "$work/static.zmap"; }; then
        differ=$((differ + 1))
        echo "differs: $map (status $a, static $b)"
    fi
    rm -f "$work/dynamic.zmap" "$work/static.zmap"
done < <(grep -rlE '^[[:space:]]*charset' keymaps | sort)
charsets=$(grep -rhoE '^[[:space:]]*charset[[:space:]]+"[^"]*"' keymaps | sed 's/.*"\(.*\)"/\1/' | sort -u | tr '\n' ' ')
echo "Keymaps with a charset line: $maps; character sets: $charsets"
echo "Differences between the dynamic and the static keyconv: $differ"
if command -v strace > /dev/null; then
    map=$(grep -rlE '^[[:space:]]*charset[[:space:]]+"iso-8859-2"' keymaps | sort | head -n 1)
    echo "Files the static keyconv opens for $map:"
    strace -f -e trace=openat "$static" "$map" "$work/s.zmap" 2>&1 >/dev/null |
        grep -oE '"/(usr/)?lib[^"]*"' | sort -u | sed 's/^/    /'
fi
if [ -n "${KEEP:-}" ]; then
    cp "$static" "$KEEP"
    echo "Static keyconv kept as $KEEP"
fi
# The other experiment: the same dynamic keyconv, bound at load time.
if [ -n "${KEEP_NOW:-}" ]; then
    link=$(ninja -C "$build_dir" -t commands keyconv | tail -n 1)
    link=${link/ -o keyconv / -Wl,-z,now -o $(realpath -m "$KEEP_NOW") }
    (cd "$build_dir" && eval "$link")
    echo "keyconv linked with -z now kept as $KEEP_NOW"
fi
