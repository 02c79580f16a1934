#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Many layouts in one run against one process per layout: every layout and
# variant that `xkb2zmap --list` prints, converted by `xkb2zmap --all DIR`
# and by one `xkb2zmap LAYOUT(VARIANT) OUT` process each (and, when BEFORE is
# given, by one process each of that earlier build, which takes --variant).
# The processor time (user + system, the processes and everything they
# start) of each way is measured by /usr/bin/time around the whole of it;
# one process per pair runs through xargs, two at a time. Every file of the
# batch must be byte for byte the output of the single run of its pair (the
# pair's file is taken from the index): the script fails otherwise.
#
# Usage: bench/xkb2zmap-batch.sh [XKB2ZMAP] [BEFORE]
#   XKB2ZMAP  the xkb2zmap to measure (default: build/xkb2zmap)
#   BEFORE    an earlier xkb2zmap: one process per pair of it, for comparison
# Environment: ROUNDS (default 3): each way is run that many times, the
# median is reported. Prints a Markdown table.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
xkb2zmap=$(realpath "${1:-$repo/build/xkb2zmap}")
before=${2:+$(realpath "$2")}
rounds=${ROUNDS:-3}
[ -x "$xkb2zmap" ] || { echo "xkb2zmap-batch.sh: no xkb2zmap at $xkb2zmap" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/xkb2zmap-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$xkb2zmap" --list | cut -f1,2 > pairs.tsv
pairs=$(wc -l < pairs.tsv)
# Arguments for xargs: "layout(variant)" and the output, NUL-separated.
while IFS=$'\t' read -r layout variant; do
    name=$layout${variant:+($variant)}
    printf '%s\0single/%s\0' "$name" "$name"
done < pairs.tsv > single.args
while IFS=$'\t' read -r layout variant; do
    printf -- '--variant\0%s\0%s\0before/%s\0' "$variant" "$layout" "$layout${variant:+($variant)}"
done < pairs.tsv > before.args

# cpu <label> <command...>: runs the command, appends "label user+sys wall".
cpu() {
    local label=$1
    shift
    /usr/bin/time -o time.txt -f '%U %S %e' "$@" > /dev/null 2>> stderr.txt || true
    # The last line: time puts a line about the exit status before it.
    tail -n 1 time.txt | awk -v l="$label" '{ printf "%s %.3f %.3f\n", l, $1 + $2, $3 }' >> times.txt
}
for round in $(seq "$rounds"); do
    rm -rf all single before
    mkdir single before
    cpu batch "$xkb2zmap" --all all
    cpu single xargs -0 -P 2 -n 2 "$xkb2zmap" < single.args
    [ -z "$before" ] || cpu before xargs -0 -P 2 -n 4 "$before" < before.args
done

# Every pair of the batch against its single run. The index's fields are
# read by awk: `read` would merge the two tabs around an empty variant.
converted=0
differ=0
while IFS=$'\x1f' read -r name file status; do
    if [ "$status" = 0 ]; then
        converted=$((converted + 1))
        cmp -s "all/$file" "single/$name" || { echo "differs: $name" >&2; differ=$((differ + 1)); }
    else
        echo "not converted in the batch (status $status): $name" >&2
        if [ -e "single/$name" ]; then
            echo "  but alone it converts" >&2
            differ=$((differ + 1))
        fi
    fi
done < <(awk -F'\t' 'NR > 1 { printf "%s%s\x1f%s\x1f%s\n", $1, ($2 == "" ? "" : "(" $2 ")"), $4, $8 }' all/index.tsv)

median() { grep "^$1 " times.txt | awk '{ print $'"$2"' }' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
batch_cpu=$(median batch 2)
single_cpu=$(median single 2)
echo "| Way | Processor time [s] | Wall clock [s] | Batch / this way |"
echo "|:---|---:|---:|---:|"
printf '| `xkb2zmap --all DIR` | %s | %s | 1.000 |\n' "$batch_cpu" "$(median batch 3)"
printf '| one `xkb2zmap LAYOUT(VARIANT) OUT` per pair, 2 at a time | %s | %s | %s |\n' \
    "$single_cpu" "$(median single 3)" "$(ratio "$batch_cpu" "$single_cpu")"
if [ -n "$before" ]; then
    before_cpu=$(median before 2)
    printf '| one `BEFORE --variant V LAYOUT OUT` per pair, 2 at a time | %s | %s | %s |\n' \
        "$before_cpu" "$(median before 3)" "$(ratio "$batch_cpu" "$before_cpu")"
fi
echo
echo "$pairs pairs, $rounds rounds (medians); $converted converted, each byte for byte the single run's: $((converted - differ)) of $converted."
[ "$differ" = 0 ]
