#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fetch.sh gets console-data at the pinned version or nothing: against a fake
# apt-get whose mirror offers one version, it must ask for the pinned one by
# name, never take what the mirror happens to have, keep a cache of the
# pinned version without asking again, and replace one of another version.
# Usage: fetch_test.sh (run by CTest; needs bash, gzip and coreutils).
set -u
fetch="$(cd "$(dirname "$0")" && pwd)/fetch.sh"
pinned=console-data_2%3a1.12-9_all.deb
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fetch-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Fake tools: apt-get logs its arguments and "downloads" a package whose
# content names its version; dpkg-deb unpacks that into one gzipped keymap.
mkdir -p "$scratch/bin"
cat > "$scratch/bin/apt-get" <<'SH'
#!/bin/sh
echo "$*" >> "$FAKE_LOG"
[ "$1" = download ] || exit 100
case "$2" in
    console-data=*) want=${2#console-data=} ;;
    console-data) want=$FAKE_MIRROR ;;
    *) exit 100 ;;
esac
if [ "$want" != "$FAKE_MIRROR" ]; then
    echo "E: Version '$want' for 'console-data' was not found" >&2
    exit 100
fi
echo "$want" > "console-data_$(echo "$want" | sed 's/:/%3a/')_all.deb"
SH
cat > "$scratch/bin/dpkg-deb" <<'SH'
#!/bin/sh
[ "$1" = -x ] || exit 2
mkdir -p "$3/usr/share/keymaps/i386/qwerty"
printf 'keycode 30 = a\n# %s\n' "$(cat "$2")" | gzip > "$3/usr/share/keymaps/i386/qwerty/us.kmap.gz"
SH
chmod +x "$scratch/bin/apt-get" "$scratch/bin/dpkg-deb"

failures=0
fail() { echo "FAIL $name: $*"; failures=$((failures + 1)); }

# Lays out a cache as fetch.sh leaves it, for the given version.
cached() { # cached <cache-dir> <version>
    local d="$1/console-data"
    mkdir -p "$d/plain/keymaps/i386/qwerty" "$d/compressed/keymaps/i386/qwerty"
    printf 'keycode 30 = a\n# %s\n' "$2" > "$d/plain/keymaps/i386/qwerty/us.kmap"
    gzip -c "$d/plain/keymaps/i386/qwerty/us.kmap" > "$d/compressed/keymaps/i386/qwerty/us.kmap.gz"
    echo "console-data_$(echo "$2" | sed 's/:/%3a/')_all.deb" > "$d/PACKAGE"
}

# name | version the mirror offers | version already cached ("-": none) |
# expected status | PACKAGE afterwards ("-": no cache) | apt-get asked (yes/no)
while IFS='|' read -r name mirror cache_version status package asked; do
    [ -n "$name" ] || continue
    cache="$scratch/$name"
    mkdir -p "$cache"
    [ "$cache_version" = - ] || cached "$cache" "$cache_version"
    log="$scratch/$name.log"
    : > "$log"
    err=$(PATH="$scratch/bin:$PATH" FAKE_LOG="$log" FAKE_MIRROR="$mirror" \
          bash "$fetch" "$cache" 2>&1 >/dev/null)
    got=$?
    [ "$got" = "$status" ] || fail "status $got, expected $status: $err"
    actual=$(cat "$cache/console-data/PACKAGE" 2>/dev/null || echo -)
    [ "$actual" = "$package" ] || fail "PACKAGE is '$actual', expected '$package'"
    if [ "$asked" = yes ]; then
        grep -qx 'download console-data=2:1.12-9' "$log" ||
            fail "apt-get was not asked for the pinned version: $(cat "$log")"
    else
        [ ! -s "$log" ] || fail "apt-get was called: $(cat "$log")"
    fi
    if [ "$status" = 0 ]; then
        gzip -dc "$cache/console-data/compressed/keymaps/i386/qwerty/us.kmap.gz" | grep -q '2:1.12-9' ||
            fail "the compressed tree is not the pinned package's"
        grep -q '2:1.12-9' "$cache/console-data/plain/keymaps/i386/qwerty/us.kmap" ||
            fail "the plain tree is not the pinned package's"
    else
        case "$err" in
            *2:1.12-9*) ;;
            *) fail "the message does not name the pinned version: $err" ;;
        esac
    fi
    if [ "$status" != 0 ] && [ "$cache_version" != - ]; then
        grep -q "$cache_version" "$cache/console-data/plain/keymaps/i386/qwerty/us.kmap" ||
            fail "a failed fetch changed the cache"
    fi
    echo "ran $name"
done <<'TABLE'
empty-cache-pinned-offered|2:1.12-9|-|0|console-data_2%3a1.12-9_all.deb|yes
empty-cache-other-offered|2:1.12-10|-|1|-|yes
pinned-cached|2:1.12-10|2:1.12-9|0|console-data_2%3a1.12-9_all.deb|no
other-cached-pinned-offered|2:1.12-9|2:1.12-8|0|console-data_2%3a1.12-9_all.deb|yes
other-cached-other-offered|2:1.12-10|2:1.12-10|1|console-data_2%3a1.12-10_all.deb|yes
TABLE

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "fetch.sh: all cases passed"
