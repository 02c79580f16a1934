#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the instructions of whole runs with valgrind's callgrind, side by
# side in one run: `loadkeys --unicode --mktable KEYMAP`, keyconv and
# kmap2zmap (`PROGRAM KEYMAP OUT.zmap`), and an earlier build of each when
# given, on the console-data keymaps de-latin1, fr-latin1 and us with their
# includes. The count is the whole process as callgrind sees it: the dynamic
# loader and C library start-up included, the kernel's work not. With strace
# installed, also the system calls of keyconv on de-latin1: all of them and
# rt_sigaction alone.
#
# Usage: bench/unicode-instructions.sh [BUILD] [BEFORE]
#   BUILD   the build directory holding keyconv and kmap2zmap (default: build)
#   BEFORE  a directory holding an earlier keyconv and kmap2zmap
# Environment: KEYCONV_CACHE (default: <repo>/.cache); EXTRA="label=path ..."
# adds more keyconv binaries as columns (experiments). loadkeys is the one
# on PATH, or Debian's kbd package downloaded into the cache (never
# installed). Prints Markdown tables.
set -euo pipefail
build_dir=$(realpath "${1:-$(dirname "$0")/../build}")
before_dir=${2:+$(realpath "$2")}
source "$(dirname "$0")/common.sh" "$build_dir/keyconv"
command -v valgrind >/dev/null || { echo "unicode-instructions.sh: valgrind is needed" >&2; exit 1; }
kmap2zmap=$build_dir/kmap2zmap
[ -x "$kmap2zmap" ] || { echo "unicode-instructions.sh: no $kmap2zmap" >&2; exit 1; }
loadkeys=$(command -v loadkeys || peer)
console_data
keymaps="$cache/console-data/plain/keymaps/i386"

work=$(mktemp -d "${TMPDIR:-/tmp}/unicode-instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/cwd" "$work/out"

count() { # count <stdout file> <program> <args...>
    local out=$1
    shift
    (cd "$work/cwd" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" \
        > "$out" 2> "$work/valgrind.txt") || true
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/valgrind.txt"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# Columns: label and binary of each program measured.
labels=() binaries=()
add() { labels+=("$1"); binaries+=("$2"); }
[ -n "$before_dir" ] && add "keyconv before" "$before_dir/keyconv"
add keyconv "$keyconv"
for extra in ${EXTRA:-}; do add "keyconv ${extra%%=*}" "$(realpath "${extra#*=}")"; done
[ -n "$before_dir" ] && add "kmap2zmap before" "$before_dir/kmap2zmap"
add kmap2zmap "$kmap2zmap"

header="| Keymap | loadkeys --unicode --mktable |"
rule="|:---|---:|"
for l in "${labels[@]}"; do header+=" $l | / loadkeys |"; rule+="---:|---:|"; done
echo "$header"
echo "$rule"
for name in qwertz/de-latin1 azerty/fr-latin1 qwerty/us; do
    f="$keymaps/$name.kmap"
    lk=$(count "$work/out/loadkeys.c" "$loadkeys" --unicode --mktable "$f")
    line="| ${name#*/} | $lk |"
    for i in "${!binaries[@]}"; do
        c=$(count /dev/null "${binaries[$i]}" "$f" "$work/out/out.zmap")
        line+=" $c | $(ratio "$c" "$lk") |"
    done
    echo "$line"
done

if command -v strace >/dev/null; then
    echo
    echo "| keyconv on de-latin1 | system calls | rt_sigaction | rt_sigprocmask |"
    echo "|:---|---:|---:|---:|"
    for i in "${!binaries[@]}"; do
        case ${labels[$i]} in keyconv*) ;; *) continue ;; esac
        (cd "$work/cwd" && strace -c -o "$work/strace.txt" "${binaries[$i]}" \
            "$keymaps/qwertz/de-latin1.kmap" "$work/out/s.zmap" 2> /dev/null) || true
        # The fourth column of `strace -c` is the number of calls.
        calls() { awk -v s="$1" '$NF == s { print $4 }' "$work/strace.txt"; }
        echo "| ${labels[$i]} | $(calls total) | $(calls rt_sigaction) | $(calls rt_sigprocmask) |"
    done
fi
