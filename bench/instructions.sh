#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the instructions of whole runs with valgrind's callgrind: keyconv
# (zmap output, and --header) beside `loadkeys --mktable` (downloaded by bench/common.sh) on
# the console-data keymaps de-latin1, fr-latin1 and us, with their includes.
# Both programs run in the same empty working directory, with absolute keymap
# names, and write their output into a regular file beside it. The count is
# the whole process as callgrind sees it: dynamic loading and start-up
# included, the kernel's work not.
#
# Usage: bench/instructions.sh [KEYCONV] [BEFORE]
#   KEYCONV  the keyconv to measure (default: build/keyconv)
#   BEFORE   an earlier keyconv build: adds its counts and the ratios new/old
# Environment: KEYCONV_CACHE (default: <repo>/.cache).
# Prints a Markdown table.
source "$(dirname "$0")/common.sh"

command -v valgrind >/dev/null || { echo "instructions.sh: valgrind is needed" >&2; exit 1; }
console_data
loadkeys=$(peer)
keymaps="$cache/console-data/plain/keymaps/i386"

work=$(mktemp -d "${TMPDIR:-/tmp}/keyconv-instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/cwd" "$work/out"

# count <stdout file> <program> <args...>: the instructions of one run.
count() {
    local out=$1
    shift
    (cd "$work/cwd" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" \
        > "$out" 2> "$work/valgrind.txt") || { cat "$work/valgrind.txt" >&2; return 1; }
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/valgrind.txt"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

if [ -n "$before" ]; then
    echo "| Keymap | loadkeys --mktable | keyconv before | keyconv | keyconv / loadkeys | --header before | --header | --header new / before |"
    echo "|:---|---:|---:|---:|---:|---:|---:|---:|"
else
    echo "| Keymap | loadkeys --mktable | keyconv | keyconv / loadkeys | keyconv --header |"
    echo "|:---|---:|---:|---:|---:|"
fi
for name in qwertz/de-latin1 azerty/fr-latin1 qwerty/us; do
    f="$keymaps/$name.kmap"
    lk=$(count "$work/out/loadkeys.c" "$loadkeys" --mktable "$f")
    kc=$(count /dev/null "$keyconv" "$f" "$work/out/keyconv.zmap")
    kh=$(count /dev/null "$keyconv" --header "$f" "$work/out/keyconv.h")
    if [ -n "$before" ]; then
        bc=$(count /dev/null "$before" "$f" "$work/out/before.zmap")
        bh=$(count /dev/null "$before" --header "$f" "$work/out/before.h")
        printf '| %s | %d | %d | %d | %s | %d | %d | %s |\n' "${name#*/}" "$lk" "$bc" "$kc" \
            "$(ratio "$kc" "$lk")" "$bh" "$kh" "$(ratio "$kh" "$bh")"
    else
        printf '| %s | %d | %d | %s | %d |\n' "${name#*/}" "$lk" "$kc" "$(ratio "$kc" "$lk")" "$kh"
    fi
done
