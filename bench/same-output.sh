#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that two keyconv builds give the same results: for every console-data
# keymap and include file (plain and gzip-compressed) and every stress keymap
# of gen-stress.sh, in both output modes, the exit status, the output bytes and
# standard error must be identical. Prints each difference and a summary; the
# exit status is 1 when anything differs.
#
# Usage: bench/same-output.sh <keyconv> <earlier keyconv>
# Environment: KEYCONV_CACHE (default: <repo>/.cache).
source "$(dirname "$0")/common.sh"
[ -n "$before" ] || { echo "usage: same-output.sh <keyconv> <earlier keyconv>" >&2; exit 2; }

console_data
stress=$(stress_keymaps)

work=$(mktemp -d "${TMPDIR:-/tmp}/keyconv-same.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Both builds run in the same empty directory, so that the include search ends
# in the same place and the messages name the same files.
mkdir "$work/cwd"

inputs=()
while IFS= read -r f; do inputs+=("$f"); done < <(
    find "$cache/console-data/plain" "$cache/console-data/compressed" -type f \
        \( -name '*.kmap' -o -name '*.inc' -o -name '*.kmap.gz' -o -name '*.inc.gz' \) | sort
    for f in wide long compose includes/main; do echo "$stress/$f.kmap"; done
)

runs=0
differ=0
run() { # run <binary> <tag> <args...>: status, output and stderr into $work/<tag>.*
    local bin=$1 tag=$2
    shift 2
    set +e
    (cd "$work/cwd" && "$bin" "$@" "$work/$tag.out" 2> "$work/$tag.err")
    echo $? > "$work/$tag.status"
    set -e
    [ -f "$work/$tag.out" ] || : > "$work/$tag.out"
}
for f in "${inputs[@]}"; do
    for mode in zmap header; do
        flag=()
        [ "$mode" = header ] && flag=(--header)
        rm -f "$work"/old.* "$work"/new.*
        run "$before" old "${flag[@]}" "$f"
        run "$keyconv" new "${flag[@]}" "$f"
        runs=$((runs + 1))
        for part in status out err; do
            if ! cmp -s "$work/old.$part" "$work/new.$part"; then
                echo "differs: $mode ${f#"$cache"/} ($part)"
                differ=$((differ + 1))
                break
            fi
        done
    done
done
echo "same-output.sh: $runs runs ($(( runs / 2 )) inputs, zmap and --header), $differ differ"
[ "$differ" -eq 0 ]
