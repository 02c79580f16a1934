#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes a keymap and a Compose file that make compose probing as costly as
# a keymap can: <dir>/compose-stress.xkb types KEYS x 4 distinct characters
# (plain, Shift, AltGr, Shift+AltGr on KEYS keys) and has a Compose key;
# <dir>/compose-stress.Compose has one line for each of those keysyms, so
# that every one of them continues a Compose sequence and so does the next
# keysym after it (the sequences are four keys long: none fits a zmap rule).
# With the default KEYS=763, 3,052 keysyms: a 75 KB keymap and a 128 KB
# Compose file.
#
# ORDER is the order of the Compose lines, which decides the shape of
# libxkbcommon's table and so what each question costs: natural (by
# keysym), reverse, or scatter (a fixed permutation).
#
# Needs only sh and awk.
# Usage: gen-compose-stress.sh <dir> [KEYS [ORDER]]  (KEYS 1..764, default 763)
#   xkb2zmap --keymap <dir>/compose-stress.xkb --compose <dir>/compose-stress.Compose \
#            stress out.zmap
set -eu
dir=${1:?usage: gen-compose-stress.sh <dir> [KEYS [ORDER]]}
keys=${2:-763}
order=${3:-natural}
mkdir -p "$dir"

# The characters: CJK ideographs from U+4E00 on, four per key.
awk -v keys="$keys" 'BEGIN {
    if (keys < 1 || keys > 764) { print "KEYS must be 1..764" > "/dev/stderr"; exit 1 }
    print "// Compose probing at its most costly: written by bench/gen-compose-stress.sh."
    print "xkb_keymap {"
    print "    xkb_keycodes \"stress\" {"
    print "        minimum = 8;"
    print "        maximum = 775;"
    for (k = 1; k <= keys; k++)
        printf "        <K%d> = %d;\n", k, k + 8
    print "        <LFSH> = 772;"
    print "        <RALT> = 773;"
    print "        <COMP> = 774;"
    print "    };"
    print "    xkb_types \"stress\" {"
    print "        virtual_modifiers LevelThree;"
    print "        type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };"
    print "        type \"FOUR_LEVEL\" {"
    print "            modifiers = Shift + LevelThree;"
    print "            map[Shift] = Level2; map[LevelThree] = Level3; map[Shift+LevelThree] = Level4;"
    print "            level_name[Level1] = \"1\"; level_name[Level2] = \"2\";"
    print "            level_name[Level3] = \"3\"; level_name[Level4] = \"4\";"
    print "        };"
    print "    };"
    print "    xkb_compat \"stress\" {"
    print "        virtual_modifiers LevelThree;"
    print "        interpret Shift_L { action = SetMods(modifiers = Shift); };"
    print "        interpret ISO_Level3_Shift { virtualModifier = LevelThree; action = SetMods(modifiers = LevelThree); };"
    print "    };"
    print "    xkb_symbols \"stress\" {"
    for (k = 1; k <= keys; k++) {
        c = 19968 + (k - 1) * 4
        printf "        key <K%d> { type = \"FOUR_LEVEL\", [ U%04X, U%04X, U%04X, U%04X ] };\n", k, c, c + 1, c + 2, c + 3
    }
    print "        key <LFSH> { [ Shift_L ] };"
    print "        key <RALT> { [ ISO_Level3_Shift ] };"
    print "        key <COMP> { [ Multi_key ] };"
    print "        modifier_map Shift { <LFSH> };"
    print "        modifier_map Mod5 { <RALT> };"
    print "    };"
    print "};"
}' > "$dir/compose-stress.xkb"

awk -v keys="$keys" -v order="$order" 'BEGIN {
    n = keys * 4
    if (order != "natural" && order != "reverse" && order != "scatter") {
        print "ORDER must be natural, reverse or scatter" > "/dev/stderr"; exit 1
    }
    for (j = 0; j < n; j++) {
        # 1543 is a prime that divides no n here: j -> j * 1543 mod n is a permutation.
        i = order == "natural" ? j : order == "reverse" ? n - 1 - j : (j * 1543) % n
        printf "<Multi_key> <U%04X> <U%04X> <U%04X> : \"x\"\n", 19968 + i, 19968 + (i + 1) % n, 19968 + (i + 2) % n
    }
}' > "$dir/compose-stress.Compose"
