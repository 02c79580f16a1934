#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What it costs to put the output on the device before it takes the output's
# name (fsync of the temporary file, then of the directory after the rename):
#   - wall time of whole runs in pairs (bench/pairtime.cpp), this keyconv
#     against an earlier build that did not sync, writing into a directory on
#     a disk and into one on tmpfs (where a sync has nothing to wait for);
#   - the time of the sync calls themselves, seen by perf trace, with their
#     median over the runs.
# Usage: bench/durability.sh [KEYCONV] BEFORE
# Environment: KEYCONV_CACHE, RUNS (pairs per row, default 100),
#   DISK_DIR (a directory on a disk, default /var/tmp), TMPFS_DIR (default
#   /dev/shm). Prints Markdown tables.
source "$(dirname "$0")/common.sh"
[ -n "$before" ] || { echo "usage: durability.sh [KEYCONV] BEFORE" >&2; exit 2; }
runs=${RUNS:-100}
console_data
keymap="$cache/console-data/plain/keymaps/i386/qwertz/de-latin1.kmap"

work=$(mktemp -d "${TMPDIR:-/tmp}/keyconv-durability.XXXXXX")
disk=$(mktemp -d "${DISK_DIR:-/var/tmp}/keyconv-durability.XXXXXX")
tmpfs=$(mktemp -d "${TMPFS_DIR:-/dev/shm}/keyconv-durability.XXXXXX")
trap 'rm -rf "$work" "$disk" "$tmpfs"' EXIT
${CXX:-c++} -O2 -std=c++20 -o "$work/pairtime" "$repo/bench/pairtime.cpp"

fs_of() { findmnt -n -o FSTYPE -T "$1" | head -n 1; }

echo "### Wall time, synced against not synced (de-latin1, zmap over an existing output)"
echo
echo "| Output directory | File system | Pairs | synced [ms] | not synced [ms] | Ratio |"
echo "|:---|:---|---:|---:|---:|---:|"
for dir in "$disk" "$tmpfs"; do
    "$keyconv" "$keymap" "$dir/new.zmap" 2>/dev/null
    "$before" "$keymap" "$dir/old.zmap" 2>/dev/null
    "$work/pairtime" "$runs" new - "$keyconv" "$keymap" "$dir/new.zmap" \
        -- before - "$before" "$keymap" "$dir/old.zmap" |
        awk -F'\t' -v d="$(dirname "$dir")" -v fs="$(fs_of "$dir")" -v n="$runs" \
            '{ printf "| %s | %s | %d | %.2f | %.2f | %.3f |\n", d, fs, n, $3, $4, $5 }'
done

if command -v perf > /dev/null; then
    echo
    echo "### The sync calls alone (perf trace, median of $runs runs)"
    echo
    echo "| Output directory | File system | fsync of the file [ms] | fsync of the directory [ms] |"
    echo "|:---|:---|---:|---:|"
    median() {
        sort -n "$1" |
            awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
    }
    for dir in "$disk" "$tmpfs"; do
        : > "$work/file.txt"
        : > "$work/dir.txt"
        for _ in $(seq "$runs"); do
            # "0.000 (13.651 ms): keyconv/123 fsync(fd: 6) = 0": the first
            # fsync is the temporary file's, the second the directory's.
            perf trace -e fsync -o "$work/trace" -- "$keyconv" "$keymap" "$dir/new.zmap" \
                2>/dev/null
            sed -n 's/.*( *\([0-9.]*\) ms): .*fsync.*/\1/p' "$work/trace" |
                { read -r f; read -r d; echo "$f" >> "$work/file.txt"; echo "$d" >> "$work/dir.txt"; }
        done
        printf '| %s | %s | %.3f | %.3f |\n' "$(dirname "$dir")" "$(fs_of "$dir")" \
            "$(median "$work/file.txt")" "$(median "$work/dir.txt")"
    done
fi
