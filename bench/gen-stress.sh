#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes the stress keymaps used by the benchmarks into <dir>:
#   wide.kmap      767 keycode lines (every key code) x 257 symbols (every column)
#   long.kmap      1,000,000 keycode lines that keep redefining the same keys
#   compose.kmap   200,000 compose lines (and one key, so that the run succeeds)
#   includes/main.kmap   a chain of 64 nested includes, includes/level01.inc ...
# Needs only sh and awk. Usage: gen-stress.sh <dir>
set -eu
dir=${1:?usage: gen-stress.sh <dir>}
mkdir -p "$dir/includes"

# A pool of symbols of every kind the resolver knows: letters, named keys,
# modifier-prefixed names, Unicode, dead keys, console switching.
POOL='a b c x y z A B Q one two three exclam at numbersign dollar percent
space Return Escape Tab Delete BackSpace F1 F2 F11 F12 Console_1 Console_13
Console_63 Decr_Console Incr_Console Boot U+00e9 U+20ac u+0141 dead_grave
dead_acute dead_circumflex dead_tilde dead_diaeresis Meta_a Meta_Tab
Control_a Control_backslash Meta_Control_m Shift_Alt_x KP_7 KP_Add KP_Enter
Home End PageUp PageDown Left Right Up Down Insert Remove adiaeresis
odiaeresis ssharp eacute egrave nobreakspace currency sterling Shift AltGr
Control Alt Caps_Lock Num_Lock VoidSymbol nul plus minus equal'

awk -v pool="$POOL" 'BEGIN {
    n = split(pool, sym, /[ \n]+/)
    for (k = 1; k <= 767; k++) {
        line = sprintf("keycode %3d =", k)
        for (c = 0; c < 257; c++)
            line = line " " sym[(k * 7 + c * 3) % n + 1]
        print line
    }
}' > "$dir/wide.kmap"

awk -v pool="$POOL" 'BEGIN {
    n = split(pool, sym, /[ \n]+/)
    print "# one million definitions of a few hundred keys"
    print "keymaps 0-2,4-6,8-9,12"
    for (i = 0; i < 1000000; i++) {
        k = i % 767 + 1
        if (i % 5 == 0)
            printf "keycode %d = %s\n", k, substr("abcdefghijklmnopqrstuvwxyz", i % 26 + 1, 1)
        else if (i % 7 == 0)
            printf "\tshift altgr keycode %d = %s\n", k, sym[i % n + 1]
        else
            printf "keycode %3d = %-12s %-12s %-12s %s\n", k, sym[i % n + 1],
                   sym[(i + 3) % n + 1], sym[(i + 11) % n + 1], sym[(i + 17) % n + 1]
    }
}' > "$dir/long.kmap"

awk 'BEGIN {
    print "keycode 30 = a"
    chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    n = length(chars)
    for (i = 0; i < 200000; i++) {
        if (i % 3 == 0)
            printf "compose %d %d to %d\n", 32 + i % 95, 32 + (i / 95) % 95, 160 + i % 96
        else
            printf "compose \047%s\047 \047%s\047 to \047%s\047\n", substr(chars, i % n + 1, 1),
                   substr(chars, int(i / n) % n + 1, 1), substr(chars, (i * 7) % n + 1, 1)
    }
}' > "$dir/compose.kmap"

awk -v pool="$POOL" -v dir="$dir/includes" 'BEGIN {
    n = split(pool, sym, /[ \n]+/)
    for (level = 0; level <= 64; level++) {
        file = level == 0 ? dir "/main.kmap" : sprintf("%s/level%02d.inc", dir, level)
        printf "# level %d of the include chain\nkeymaps 0-2,4-6,8-9,12\n", level > file
        if (level < 64)
            printf "include \"level%02d\"\n", level + 1 > file
        for (j = 0; j < 100; j++) {
            k = (level * 100 + j) % 767 + 1
            printf "keycode %3d = %s %s %s %s\n", k, sym[(k + level) % n + 1],
                   sym[(k + 1) % n + 1], sym[(k + 2) % n + 1], sym[(k + 3) % n + 1] > file
        }
        close(file)
    }
}'
