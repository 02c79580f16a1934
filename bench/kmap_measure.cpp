// SPDX-License-Identifier: MIT
// Measures a zmap against what the console's keymap loader makes of the same
// keymap, for bench/kmap2zmap.sh:
//
//   kmap_measure MKTABLE ZMAP [--list]
//
// MKTABLE is the output of `loadkeys --unicode --mktable KEYMAP`. Prints one
// line, "cells kept accents accents_kept": the key codes and modifier sets
// where loadkeys types a character and how many of them the zmap types
// alike, the entries of loadkeys' accent table and how many the zmap has as
// compose rules. --list adds one line per cell and entry the zmap misses.
// Status 0, or 1 when a file cannot be read or is not what it should be.
#include <cstdio>
#include <string>

#include "keyboardmap.h"
#include "platform/file.h"
#include "support/loadkeys_table.h"

namespace {

bool readWhole(const char *name, std::string &text)
{
    keyconv::InputFile f(name);
    if (!f.open())
        return false;
    std::string line;
    while (f.readLine(line))
        text += line;
    return !f.hasError();
}

} // namespace

int main(int argc, char **argv)
{
    const bool list = argc == 4 && std::string(argv[3]) == "--list";
    if (argc != 3 && !list) {
        std::fprintf(stderr, "usage: kmap_measure MKTABLE ZMAP [--list]\n");
        return 1;
    }
    std::string mktable, zmap_bytes;
    if (!readWhole(argv[1], mktable) || !readWhole(argv[2], zmap_bytes)) {
        std::fprintf(stderr, "kmap_measure: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    const auto table = loadkeys::parseMktable(mktable);
    ZKeyboardMap::Zmap zmap;
    if (!table || !ZKeyboardMap::loadZmap(zmap_bytes, zmap)) {
        std::fprintf(stderr, "kmap_measure: %s is no loadkeys table or %s no zmap\n", argv[1], argv[2]);
        return 1;
    }
    const loadkeys::Comparison c = loadkeys::compare(*table, zmap);
    std::printf("%ld %ld %ld %ld\n", c.cells, c.kept, c.accents, c.accents_kept);
    if (list) {
        for (const loadkeys::Miss &m : c.misses) {
            std::printf("cell key %d set %d: loadkeys %s%04X, zmap ", m.keycode, m.set,
                        m.dead ? "dead key 0x" : "U+", unsigned(m.wanted));
            if (m.got)
                std::printf("U+%04X\n", unsigned(*m.got));
            else
                std::printf("no record\n");
        }
        for (const loadkeys::Accent &a : c.accents_missed)
            std::printf("accent U+%04X U+%04X -> U+%04X\n", unsigned(a.diacritic), unsigned(a.base),
                        unsigned(a.result));
    }
    return 0;
}
