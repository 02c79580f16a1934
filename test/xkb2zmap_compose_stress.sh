#!/bin/sh
# SPDX-License-Identifier: MIT
# The keymap and Compose file of bench/gen-compose-stress.sh, which would
# have millions of sequences asked: the run converts, stops asking at its
# budget and says so. (How long it takes is measured in bench/, not here.)
# Usage: xkb2zmap_compose_stress.sh XKB2ZMAP GENERATOR WORKDIR
set -eu
xkb2zmap=$1
generator=$2
work=$3
rm -rf "$work"
sh "$generator" "$work"
status=0
"$xkb2zmap" --xkb-root "$work" --keymap "$work/compose-stress.xkb" \
    --compose "$work/compose-stress.Compose" stress "$work/out.zmap" 2> "$work/err" || status=$?
if [ "$status" != 0 ]; then
    echo "status $status"; cat "$work/err"; exit 1
fi
grep -q "^Warning: layout 'stress', compose: stopped after 100000 sequences, the most that are asked; the rules beyond them are left out$" "$work/err" || {
    echo "no stop warning:"; cat "$work/err"; exit 1
}
[ -s "$work/out.zmap" ] || { echo "no zmap written"; exit 1; }
rm -rf "$work"
