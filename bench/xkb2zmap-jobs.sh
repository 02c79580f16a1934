#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `xkb2zmap --all DIR` one layout at a time (-j 1) against several at once
# (-j JOBS), in alternating rounds: the wall-clock time and the processor
# time (user + system of xkb2zmap and all its children, from /usr/bin/time)
# of each, and the ratios of the medians. Every file of the -j JOBS run,
# index.tsv included, and its messages and exit status must be those of the
# -j 1 run: the script fails otherwise.
#
# The wall-clock figure means something only on an otherwise idle machine
# with at least JOBS cores: take it when nothing else runs.
#
# Usage: bench/xkb2zmap-jobs.sh [XKB2ZMAP]   (default: build/xkb2zmap)
# Environment: JOBS (default 2), ROUNDS (default 3). Prints a Markdown table.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
xkb2zmap=$(realpath "${1:-$repo/build/xkb2zmap}")
jobs=${JOBS:-2}
rounds=${ROUNDS:-3}
[ -x "$xkb2zmap" ] || { echo "xkb2zmap-jobs.sh: no xkb2zmap at $xkb2zmap" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "xkb2zmap-jobs.sh: /usr/bin/time is needed (Debian: time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/xkb2zmap-jobs.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# run <jobs> <round>: appends "wall cpu" to times.<jobs>; keeps the output
# of the first round as out.<jobs> with its messages and status.
run() {
    local j=$1 round=$2 dir=out.$1.$2 status=0
    /usr/bin/time -f '%e %U %S' -o time.txt "$xkb2zmap" -j "$j" --all "$dir" 2> "err.$j.$round" || status=$?
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' time.txt >> "times.$j"
    sed "s|$dir|DIR|g" "err.$j.$round" > "messages.$j.$round"
    echo "$status" >> "messages.$j.$round"
    if [ "$round" -eq 1 ]; then
        mv "$dir" "out.$j"
    else
        rm -rf "$dir"
        cmp -s "messages.$j.$round" "messages.$j.1" ||
            { echo "xkb2zmap-jobs.sh: -j $j gave other messages in round $round" >&2; exit 1; }
    fi
}

for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
        run 1 "$round"; run "$jobs" "$round"
    else
        run "$jobs" "$round"; run 1 "$round"
    fi
done

diff -r "out.1" "out.$jobs" > /dev/null ||
    { echo "xkb2zmap-jobs.sh: -j $jobs wrote other files than -j 1" >&2; exit 1; }
cmp -s "messages.1.1" "messages.$jobs.1" ||
    { echo "xkb2zmap-jobs.sh: -j $jobs printed other messages than -j 1" >&2; exit 1; }
# No index row names a file that is not there.
missing=$(tail -n +2 out.1/index.tsv | cut -f4 | while read -r f; do [ -e "out.1/$f" ] || echo "$f"; done | wc -l)

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
w1=$(cut -d' ' -f1 times.1 | median); c1=$(cut -d' ' -f2 times.1 | median)
wj=$(cut -d' ' -f1 "times.$jobs" | median); cj=$(cut -d' ' -f2 "times.$jobs" | median)
rows=$(($(wc -l < out.1/index.tsv) - 1))
echo "| Pairs | status | index rows without their file | -j 1 wall [s] | -j 1 CPU [s] | -j $jobs wall [s] | -j $jobs CPU [s] | wall -j $jobs / -j 1 | CPU -j $jobs / -j 1 |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
printf '| %d | %s | %d | %s | %s | %s | %s | %.2f | %.2f |\n' "$rows" "$(tail -n 1 messages.1.1)" "$missing" \
    "$w1" "$c1" "$wj" "$cj" "$(echo "$wj $w1" | awk '{ print $1 / $2 }')" "$(echo "$cj $c1" | awk '{ print $1 / $2 }')"
echo
echo "Rounds: $rounds, alternating which runs first; medians. Identical files, index, messages and status: yes."
