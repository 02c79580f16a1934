#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost of many warnings: a keymap of 200,000 keycode lines of which about
# 27,000 name a symbol without a Zv key (one warning each). For each build,
# with standard error into a file and into a pipe: the number of write(2)
# calls (strace -c) and the user, system and total processor time (perf stat,
# mean of RUNS runs).
# Usage: bench/warnings.sh [KEYCONV] [BEFORE]
# Environment: RUNS (default 20). Prints a Markdown table.
source "$(dirname "$0")/common.sh"
runs=${RUNS:-20}
command -v perf > /dev/null ||
    { echo "warnings.sh: perf is needed (Debian package linux-perf)" >&2; exit 1; }
command -v strace > /dev/null || { echo "warnings.sh: strace is needed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/keyconv-warnings.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
awk 'BEGIN {
    print "keymaps 0-1"
    for (i = 1; i <= 200000; i++) {
        k = i % 767 + 1
        if (i % 37 < 5) printf "keycode %d = Hex_%d a\n", k, i % 10
        else printf "keycode %d = a A\n", k
    }
}' > warnings.kmap
warnings=$("$keyconv" warnings.kmap out.zmap 2>&1 >/dev/null | grep -c '^Warning:' || true)

# measure <binary> <file|pipe>: "writes user_ms sys_ms cpu_ms"
measure() {
    local bin=$1 where=$2 writes err=err.txt
    if [ "$where" = pipe ]; then
        rm -f err.fifo
        mkfifo err.fifo
        err=err.fifo
    fi
    [ "$where" = pipe ] && { cat err.fifo > /dev/null & }
    strace -c -e trace=write -o strace.txt "$bin" warnings.kmap out.zmap 2> "$err"
    wait
    [ "$where" = pipe ] && { cat err.fifo > /dev/null & }
    perf stat -r "$runs" -e task-clock,user_time,system_time -o perf.txt \
        "$bin" warnings.kmap out.zmap 2> "$err"
    wait
    # % time, seconds, usecs/call, calls, [errors,] syscall
    writes=$(awk '$NF == "write" { print $4 }' strace.txt)
    awk -v w="$writes" '
        /task-clock/  { cpu = $1 }
        /user_time/   { user = $1 / 1e6 }
        /system_time/ { sys = $1 / 1e6 }
        END { printf "%s %.1f %.1f %.1f\n", w, user, sys, cpu }' perf.txt
}

echo "$warnings warnings; processor times are means of $runs runs."
echo
echo "| Build | Standard error | write calls | user [ms] | system [ms] | processor [ms] |"
echo "|:---|:---|---:|---:|---:|---:|"
for where in file pipe; do
    if [ -n "$before" ]; then
        read -r w u s c < <(measure "$before" "$where")
        echo "| before | $where | $w | $u | $s | $c |"
    fi
    read -r w u s c < <(measure "$keyconv" "$where")
    echo "| this | $where | $w | $u | $s | $c |"
done
