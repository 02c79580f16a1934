#!/usr/bin/env bash
# Times whole keyconv runs with hyperfine, side by side in one run:
#   - keyconv against `loadkeys --mktable` (Debian's kbd package, downloaded
#     and unpacked into the cache, never installed) on the same console-data
#     keymaps, one by one and all of them in a row;
#   - keyconv on each stress keymap of gen-stress.sh, with its peak memory.
# Prints the tables and writes them, with the machine and the date, into
# bench/RESULTS.md, followed by the in-process figures of keyconv_bench when
# that was built beside keyconv (-DKEYCONV_BUILD_BENCHMARKS=ON).
#
# Usage: bench/compare.sh [path/to/keyconv]   (default: build/keyconv)
# Environment: KEYCONV_CACHE (default: <repo>/.cache), RUNS (default: 30),
# RESULTS (default: bench/RESULTS.md).
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
keyconv=$(realpath "${1:-$repo/build/keyconv}")
cache=${KEYCONV_CACHE:-$repo/.cache}
runs=${RUNS:-30}
results=${RESULTS:-$repo/bench/RESULTS.md}

[ -x "$keyconv" ] || { echo "compare.sh: no keyconv binary at $keyconv (build it first)" >&2; exit 1; }

need() { # need <command> <debian package>
    command -v "$1" >/dev/null && return 0
    echo "compare.sh: installing $2" >&2
    apt-get install -y "$2" >/dev/null || { apt-get update >/dev/null && apt-get install -y "$2" >/dev/null; }
}
need hyperfine hyperfine
[ -x /usr/bin/time ] || need time time
need dpkg-deb dpkg

# Test data and the tool to compare with.
"$repo/test/consoledata/fetch.sh" "$cache"
keymaps="$cache/console-data/plain/keymaps/i386"
kbd="$cache/kbd"
loadkeys=$(ls "$kbd"/root/bin/loadkeys "$kbd"/root/usr/bin/loadkeys 2>/dev/null | head -n 1 || true)
if [ -z "$loadkeys" ]; then
    mkdir -p "$kbd"
    (cd "$kbd" && { apt-get download kbd >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get download kbd >/dev/null 2>&1; }; }) ||
        { echo "compare.sh: apt-get download kbd failed" >&2; exit 1; }
    dpkg-deb -x "$(ls "$kbd"/kbd_*.deb | head -n 1)" "$kbd/root"
    loadkeys=$(ls "$kbd"/root/bin/loadkeys "$kbd"/root/usr/bin/loadkeys 2>/dev/null | head -n 1)
fi
kbd_version=$(ls "$kbd"/kbd_*.deb | sed 's|.*/kbd_||; s|_.*||' | head -n 1)
stress="$cache/stress"
[ -f "$stress/wide.kmap" ] && [ -f "$stress/includes/level64.inc" ] || "$repo/bench/gen-stress.sh" "$stress"

work=$(mktemp -d "${TMPDIR:-/tmp}/keyconv-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
out="$work/out.zmap"

# Keymaps that both tools convert (loadkeys needs absolute names to find includes).
: > "$work/both.txt"
while IFS= read -r f; do
    "$keyconv" "$f" "$out" 2>/dev/null && "$loadkeys" --mktable "$f" >/dev/null 2>&1 && echo "$f" >> "$work/both.txt"
done < <(find "$keymaps" -name '*.kmap' | sort)
count=$(wc -l < "$work/both.txt")
cat > "$work/all.sh" <<'SH'
# Converts every keymap in the list with one tool: all.sh keyconv|loadkeys <bin> <list> <out>
while IFS= read -r f; do
    if [ "$1" = keyconv ]; then "$2" "$f" "$4" 2>/dev/null; else "$2" --mktable "$f" >/dev/null 2>&1; fi
done < "$3"
SH

# Paths in the report are relative to the project: it is committed, and this
# machine's directories mean nothing elsewhere.
relative() { # relative: copies standard input, dropping the project's own path
    local line
    while IFS= read -r line; do
        printf '%s\n' "${line//"$repo/"/}"
    done
}

md() { # md <title> <hyperfine markdown export>
    printf '\n### %s\n\n' "$1"
    cat "$2"
}
report="$work/report.md"
{
    echo "# Benchmark results"
    echo
    echo "Written by bench/compare.sh; the numbers are wall-clock times from hyperfine"
    echo "(mean of $runs runs unless noted) and peak resident memory from /usr/bin/time -v."
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- Machine: $(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo)"
    echo "- Load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
    shown=$(echo "$keyconv" | relative)
    [ "${shown#/}" = "$shown" ] || shown="$(basename "$keyconv") from outside the project"
    echo "- keyconv: $shown ($(git -C "$repo" describe --always --dirty 2>/dev/null || echo unknown))"
    echo "- loadkeys: Debian kbd $kbd_version, \`loadkeys --mktable\`, its output to /dev/null"
    echo "- keyconv \`→ /dev/null\` does the same work as loadkeys here; \`→ file\` is keyconv as in"
    echo "  use, writing a temporary file and renaming it over the output (the old file's"
    echo "  blocks are freed when it closes)"
    echo "- Keymaps: Debian $(cat "$cache/console-data/PACKAGE" 2>/dev/null || echo console-data), i386 tree"
    echo
    echo "## keyconv against loadkeys --mktable"
    echo
    echo "Relative: time over the fastest command of the same table (1.00 = fastest)."
} > "$report"

for name in qwertz/de qwerty/us azerty/fr-latin1 qwerty/uk qwerty/ru dvorak/dvorak; do
    f="$keymaps/$name.kmap"
    grep -qxF "$f" "$work/both.txt" || continue
    hyperfine -N --warmup 5 --runs "$runs" --style basic --export-markdown "$work/t.md" \
        -n "keyconv $name.kmap → /dev/null" "$keyconv $f /dev/null" \
        -n "loadkeys --mktable $name.kmap" "$loadkeys --mktable $f" \
        -n "keyconv $name.kmap → file" "$keyconv $f $out"
    md "$name.kmap" "$work/t.md" >> "$report"
done

hyperfine --warmup 1 --runs "$(( runs < 10 ? runs : 10 ))" --style basic --export-markdown "$work/t.md" \
    -n "keyconv, $count keymaps → /dev/null" "bash $work/all.sh keyconv $keyconv $work/both.txt /dev/null" \
    -n "loadkeys --mktable, $count keymaps" "bash $work/all.sh loadkeys $loadkeys $work/both.txt /dev/null" \
    -n "keyconv, $count keymaps → file" "bash $work/all.sh keyconv $keyconv $work/both.txt $out"
md "All $count i386 keymaps that both convert, one process each, in a row" "$work/t.md" >> "$report"

{
    echo
    echo "## keyconv on the stress keymaps (bench/gen-stress.sh)"
    echo
    echo "| Input | Size | Mean time → /dev/null | Mean time → file | Peak memory → file |"
    echo "|:---|---:|---:|---:|---:|"
} >> "$report"
for name in wide long compose includes; do
    f="$stress/$name.kmap"
    [ "$name" = includes ] && f="$stress/includes/main.kmap"
    n=$runs
    [ "$name" = long ] && n=$(( runs < 5 ? runs : 5 ))
    hyperfine -N --warmup 1 --runs "$n" --style basic --export-json "$work/t.json" \
        -n "keyconv $name → /dev/null" "$keyconv $f /dev/null" \
        -n "keyconv $name → file" "$keyconv $f $out"
    means=$(sed -n 's/.*"mean": *\([0-9.e+-]*\).*/\1/p' "$work/t.json")
    /usr/bin/time -v "$keyconv" "$f" "$out" 2> "$work/time.txt" >/dev/null
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    if [ "$name" = includes ]; then size=$(cat "$stress"/includes/* | wc -c); else size=$(stat -c %s "$f"); fi
    printf '| %s | %.1f MB | %.3f s | %.3f s | %.1f MB |\n' "$name" "$(echo "$size" | awk '{print $1/1e6}')" \
        $(echo "$means" | head -n 2) "$(echo "$rss" | awk '{print $1/1024}')" >> "$report"
done

# The in-process figures too, when the benchmark program was built beside keyconv.
bench_program="$(dirname "$keyconv")/bench/keyconv_bench"
if [ -x "$bench_program" ]; then
    {
        echo
        echo "## In-process throughput (bench/parser_bench.cpp, Google Benchmark)"
        echo
        echo "Rates are per CPU second. ParseKmapCorpus reads all i386 keymaps and includes"
        echo "run together (include lines left out); De and Example are single files read"
        echo "with their includes, their rates counted on the named file alone."
        echo
        echo '```'
        "$bench_program" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
            grep -E '^(Benchmark|-|BM_)' | grep -vE '_(mean|stddev|cv)( |$)' | relative
        echo '```'
    } >> "$report"
fi

echo
cat "$report"
cp "$report" "$results"
echo
echo "compare.sh: results written to $results"
