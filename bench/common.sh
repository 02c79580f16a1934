# SPDX-License-Identifier: MIT
# Sourced by the bench scripts, with their arguments [KEYCONV] [BEFORE]:
# sets repo, keyconv (default build/keyconv), before (empty when not given)
# and cache (KEYCONV_CACHE, default <repo>/.cache), and defines
#   console_data   makes sure the console-data keymaps are in the cache
#   stress_keymaps prints the directory of the stress keymaps of gen-stress.sh,
#                  written into the cache when missing
#   peer           prints the path of `loadkeys` from Debian's kbd package,
#                  downloaded with `apt-get download` into <cache>/kbd and
#                  unpacked there, never installed
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
keyconv=$(realpath "${1:-$repo/build/keyconv}")
before=${2:+$(realpath "$2")}
cache=${KEYCONV_CACHE:-$repo/.cache}
mkdir -p "$cache"
cache=$(realpath "$cache")
[ -x "$keyconv" ] || { echo "$(basename "$0"): no keyconv binary at $keyconv (build it first)" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "$(basename "$0"): no keyconv binary at $before" >&2; exit 1; }

console_data() { "$repo/test/consoledata/fetch.sh" "$cache"; }

stress_keymaps() {
    local dir="$cache/stress"
    [ -f "$dir/wide.kmap" ] && [ -f "$dir/includes/level64.inc" ] || "$repo/bench/gen-stress.sh" "$dir"
    echo "$dir"
}

peer() {
    local kbd="$cache/kbd" loadkeys
    loadkeys=$(ls "$kbd"/root/bin/loadkeys "$kbd"/root/usr/bin/loadkeys 2>/dev/null | head -n 1 || true)
    if [ -z "$loadkeys" ]; then
        mkdir -p "$kbd"
        (cd "$kbd" && { apt-get download kbd >/dev/null 2>&1 ||
                        { apt-get update >/dev/null && apt-get download kbd >/dev/null 2>&1; }; }) ||
            { echo "$(basename "$0"): apt-get download kbd failed" >&2; return 1; }
        dpkg-deb -x "$(ls "$kbd"/kbd_*.deb | head -n 1)" "$kbd/root"
        loadkeys=$(ls "$kbd"/root/bin/loadkeys "$kbd"/root/usr/bin/loadkeys 2>/dev/null | head -n 1)
    fi
    echo "$loadkeys"
}
