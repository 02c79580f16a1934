#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Processor time (user + system) of xkb2zmap on the compose stress keymaps of
# bench/gen-compose-stress.sh: 191, 382 and 763 keys (764, 1,528 and 3,052
# keysyms) with the Compose lines in each order, for each xkb2zmap given
# (for example the build and the one before a change), side by side, and
# the number of compose sequences each run left out.
#
# Usage: bench/xkb2zmap-compose.sh XKB2ZMAP [XKB2ZMAP...]
# Environment: SIZES (default "191 382 763"), ORDERS (default
# "natural reverse scatter").
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: xkb2zmap-compose.sh XKB2ZMAP [XKB2ZMAP...]" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '| Keys | Keysyms | Compose lines in order |'
for bin in "$@"; do printf ' %s: CPU s | left out |' "$bin"; done
printf '\n|---:|---:|:---|'
for bin in "$@"; do printf -- '---:|---:|'; done
printf '\n'
for keys in ${SIZES:-191 382 763}; do
    for order in ${ORDERS:-natural reverse scatter}; do
        sh "$here/gen-compose-stress.sh" "$work" "$keys" "$order"
        printf '| %d | %d | %s |' "$keys" $((keys * 4)) "$order"
        for bin in "$@"; do
            /usr/bin/time -f '%U %S' -o "$work/time" "$bin" --xkb-root "$work" \
                --keymap "$work/compose-stress.xkb" --compose "$work/compose-stress.Compose" \
                stress "$work/out.zmap" 2> "$work/err" || true
            left=$(sed -n 's/^Left out \([0-9]*\) compose.*/\1/p' "$work/err")
            printf ' %.2f | %s |' "$(awk '{ print $1 + $2 }' "$work/time")" "${left:-0}"
        done
        printf '\n'
    done
done
