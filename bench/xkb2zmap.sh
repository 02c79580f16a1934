#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times whole xkb2zmap runs and measures what they write:
#   1. one layout, the whole process (hyperfine), for us and de;
#   2. every layout and variant of the XKB registry, two at a time;
#   3. per layout family: the pairs, the records written, the characters
#      lost and why (counted from the warnings);
#   4. xkb2zmap beside `ckbcomp LAYOUT | keyconv /dev/stdin out.zmap` on every
#      layout of the registry (without variants): what the alphanumeric keys
#      type against libxkbcommon's own answer, Caps Lock, console switching,
#      the keypad's Control and AltGr records, capital key codes for letters
#      and compose rules, all measured by bench/xkb_measure.
# ckbcomp comes from Debian's console-setup package, downloaded with
# `apt-get download` into the cache and never installed.
# Prints the tables and writes them, with the machine and the date, as the
# section "xkb2zmap" of bench/RESULTS.md (replacing that section only).
#
# Usage: bench/xkb2zmap.sh [BUILD]   (default: build-bench, configured with
#        -DKEYCONV_BUILD_BENCHMARKS=ON; it holds xkb2zmap, keyconv and
#        bench/xkb_measure)
# Environment: KEYCONV_CACHE (default: <repo>/.cache), RUNS (default: 30),
# RESULTS (default: bench/RESULTS.md).
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$repo/build-bench}")
cache=${KEYCONV_CACHE:-$repo/.cache}
runs=${RUNS:-30}
results=${RESULTS:-$repo/bench/RESULTS.md}
xkb2zmap=$build/xkb2zmap
keyconv=$build/keyconv
measure=$build/bench/xkb_measure
for tool in "$xkb2zmap" "$keyconv" "$measure"; do
    [ -x "$tool" ] || { echo "xkb2zmap.sh: no $tool (build $build first)" >&2; exit 1; }
done
command -v hyperfine >/dev/null || apt-get install -y hyperfine >/dev/null

ckbcomp_dir=$cache/ckbcomp
ckbcomp=$ckbcomp_dir/root/usr/bin/ckbcomp
if [ ! -x "$ckbcomp" ]; then
    mkdir -p "$ckbcomp_dir"
    (cd "$ckbcomp_dir" && apt-get download console-setup >/dev/null 2>&1 \
        || { apt-get update >/dev/null && apt-get download console-setup >/dev/null 2>&1; })
    dpkg-deb -x "$(ls "$ckbcomp_dir"/console-setup_*.deb | head -n 1)" "$ckbcomp_dir/root"
fi
ckbcomp_deb=$(basename "$(ls "$ckbcomp_dir"/console-setup_*.deb | head -n 1)")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/tables.md

{
    echo "## xkb2zmap"
    echo
    echo "Written by bench/xkb2zmap.sh."
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- Machine: $(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
    echo "- Load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "- xkb2zmap $(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo '?'), libxkbcommon $(pkg-config --modversion xkbcommon), xkb-data $(dpkg-query -W -f='${Version}' xkb-data 2>/dev/null || echo '?')"
    echo "- ckbcomp: Debian $ckbcomp_deb, its output read by keyconv"
    echo
    echo "### One layout, whole process"
    echo
} > "$out"

cd "$work"
hyperfine -N --warmup 3 --runs "$runs" --export-markdown one.md --export-json one.json \
    -n 'xkb2zmap us us.zmap' "$xkb2zmap us us.zmap" \
    -n 'xkb2zmap de de.zmap' "$xkb2zmap de de.zmap" \
    -n 'xkb2zmap --no-compose de de.zmap' "$xkb2zmap --no-compose de de.zmap" >/dev/null 2>&1
cat one.md >> "$out"
# Wall clock depends on what else the machine runs; the processor time of a
# run (user + system) much less.
{
    echo
    echo "Processor time per run (user + system, mean of the same runs):"
    echo
    python3 -c 'import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("- `%s`: %.1f ms" % (r["command"], 1000 * (r["user"] + r["system"])))' one.json
    echo
} >> "$out"

# Every pair, two at a time. Each run's warnings are kept for the table.
"$xkb2zmap" --list | cut -f1,2 > pairs.tsv
mkdir -p pairs
convert_pair() {
    local name=$1${2:+_$2}
    "$XKB2ZMAP" ${2:+--variant "$2"} "$1" "pairs/$name.zmap" 2> "pairs/$name.err"
    echo $? > "pairs/$name.status"
}
export -f convert_pair
export XKB2ZMAP=$xkb2zmap
start=$(date +%s.%N)
tr '\t' '\n' < pairs.tsv | sed 's/^$/""/' \
    | /usr/bin/time -o cpu.txt -f '%U %S' xargs -P 2 -n 2 bash -c 'convert_pair "$@"' _
end=$(date +%s.%N)
count=$(wc -l < pairs.tsv)
failed=$(grep -lv '^0$' pairs/*.status | sed 's|pairs/||; s|\.status||' | tr '\n' ' ' || true)
{
    echo
    echo "### Every layout and variant of the registry"
    echo
    printf '%d pairs, two processes at a time: %.1f s wall clock, %.1f s of processor time\n' \
        "$count" "$(echo "$end - $start" | bc)" "$(awk '{ print $1 + $2 }' cpu.txt)"
    printf '(%.1f s on two otherwise idle cores). Not converted: %s\n' \
        "$(awk '{ print ($1 + $2) / 2 }' cpu.txt)" "${failed:-none}"
    echo
} >> "$out"

# Per family: records, compose rules, and the losses by kind.
while IFS=$'\t' read -r layout variant; do
    name=$layout${variant:+_$variant}
    [ "$(cat "pairs/$name.status")" = 0 ] || continue
    m=$("$measure" "$layout" "$variant" "pairs/$name.zmap")
    err=pairs/$name.err
    above=$(grep -c 'above U+FFFF; left out' "$err" || true)
    level=$(grep -c 'is on a level that no modifier set reaches' "$err" || true)
    none=$(grep -c 'has no Zv key code and no character' "$err" || true)
    # Every warning, those of other kinds (compose rules, libxkbcommon) too.
    warnings=$(grep -c '^Warning:' "$err" || true)
    printf '%s\t%s\t%s\t%s\t%s\n' "$(echo "$m" | cut -f9)" "$(echo "$m" | cut -f7)" \
        "$(echo "$m" | cut -f8)" "$above $level $none $warnings" "$name"
done < pairs.tsv > families.tsv
{
    echo "| Family (script of the letters) | Pairs | Records, median | Compose rules, median | Above U+FFFF | Levels 5-8 or other groups | No equivalent | Pairs without a warning |"
    echo "|:---|---:|---:|---:|---:|---:|---:|---:|"
    sort -t$'\t' -k1,1 families.tsv | awk -F'\t' '
        function median(list, n,   a, i, j, t) {
            split(list, a, " ")
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
            return n % 2 ? a[(n + 1) / 2] : int((a[n / 2] + a[n / 2 + 1]) / 2)
        }
        function flush() {
            if (fam == "") return
            printf "| %s | %d | %d | %d | %d | %d | %d | %d |\n", fam, n, median(recs, n), median(comp, n), ab, lv, no, clean
        }
        $1 != fam { flush(); fam = $1; n = 0; recs = ""; comp = ""; ab = lv = no = clean = 0 }
        { n++; recs = recs " " $2; comp = comp " " $3; split($4, l, " "); ab += l[1]; lv += l[2]; no += l[3]; if (l[4] == 0) clean++ }
        END { flush() }'
    echo
    echo "Losses are warning lines: a character above U+FFFF; a symbol on a level no modifier set"
    echo "reaches (levels 5 to 8, levels 3 and 4 without an AltGr key, a second group); a keysym"
    echo "that is neither a character nor a console key (dead keys beyond dead_horn, for example)."
    echo "A pair without a warning printed none at all, of these kinds or any other (a dead key's"
    echo "compose rule that differs from the Compose key's, a message of libxkbcommon)."
    echo "Keys that no console has (media keys, Super) and keys that type nothing are not counted here."
    echo
} >> "$out"

# xkb2zmap against ckbcomp | keyconv on every base layout.
grep -P '^[^\t]+\t$' pairs.tsv | cut -f1 > layouts.txt
mkdir -p ck
compare_layout() {
    perl "$CKBCOMP" "$1" > "ck/$1.kmap" 2>/dev/null && "$KEYCONV" "ck/$1.kmap" "ck/$1.zmap" 2>/dev/null
    "$MEASURE" "$1" "" "ck/$1.zmap" > "ck/$1.ck"
    "$MEASURE" "$1" "" "pairs/$1.zmap" > "ck/$1.x"
}
export -f compare_layout
export CKBCOMP=$ckbcomp KEYCONV=$keyconv MEASURE=$measure
xargs -P 2 -n 1 bash -c 'compare_layout "$1"' _ < layouts.txt
summarise() { # summarise <suffix>: one column of the comparison
    # Over the layouts that converted: typing median and lowest, then counts.
    cat ck/*."$1" | awk -F'\t' '
        $7 == 0 { next }
        { n++; t[n] = $1; caps += $3; con += $4; kp += $5; if ($6 != 2) { letters++; cap += ($6 == 1) } if ($8 > 0) comp++ }
        END {
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (t[j] < t[i]) { x = t[i]; t[i] = t[j]; t[j] = x }
            printf "%d\t%.1f\t%.1f\t%d\t%d\t%d\t%d of %d\t%d\n", n, t[int((n + 1) / 2)], t[1], caps, con, kp, cap, letters, comp
        }'
}
x=$(summarise x)
ck=$(summarise ck)
layouts=$(wc -l < layouts.txt)
row() { printf '| %s | %s | %s |\n' "$1" "$(echo "$x" | cut -f"$2")" "$(echo "$ck" | cut -f"$2")"; }
{
    echo "### xkb2zmap beside ckbcomp | keyconv, $layouts layouts"
    echo
    echo "| | \`xkb2zmap LAYOUT out.zmap\` | \`ckbcomp LAYOUT \\| keyconv /dev/stdin out.zmap\` |"
    echo "|:---|---:|---:|"
    row "Layouts converted" 1
    row "Alphanumeric keys typing what the layout says, median %" 2
    row "Alphanumeric keys typing what the layout says, lowest %" 3
    row "Layouts with Caps Lock (the key, and letter flags where Caps Lock changes the key)" 4
    row "Layouts where Ctrl+Alt+F1 switches to console 1" 5
    row "Layouts with Control and AltGr records on the keypad" 6
    row "Layouts whose ASCII letters have the capital's key code (of those with ASCII letters)" 7
    row "Layouts with compose rules (dead keys, C.UTF-8 Compose file)" 8
    echo
    echo "Measured by bench/xkb_measure: for each alphanumeric key (the rows 1 to =, Q to ], A to \\\\,"
    echo "Z to /, space and the key left of Z) with plain, Shift, AltGr and Shift+AltGr, pressed as the"
    echo "left Shift and right Alt keys, libxkbcommon's character (or dead key) is compared with the"
    echo "record of the modifier set those keys stand for in the zmap."
    echo
} >> "$out"

cat "$out"
source "$repo/bench/results.sh"
replace_section xkb2zmap "$out" "$results"
