// SPDX-License-Identifier: MIT
#pragma once
// What the console's keymap loader makes of a keymap, read from the C source
// that `loadkeys --unicode --mktable` prints, and measured against a zmap:
// the character each key types in each modifier set, and the accent table.
// Used by the test that holds kmap2zmap to loadkeys and by bench/kmap2zmap.sh.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboardmap.h"

namespace loadkeys {

struct Accent {
    uint32_t diacritic;
    uint32_t base;
    uint32_t result;
};

struct Table {
    // The key actions of each modifier set the keymap uses, by key code 0..255.
    std::map<int, std::vector<uint16_t>> maps;
    std::vector<Accent> accents;
};

// Reads the output of `loadkeys --unicode --mktable`; nullopt when it is not
// such a text.
std::optional<Table> parseMktable(std::string_view text);

// The character a key action of the console types, when it types one a user
// sees: a Unicode character, a Latin-1 or letter action, or a keypad key
// (with NumLock on); not a control character.
std::optional<uint32_t> typedCharacter(uint16_t action);

// Whether a key action of the console is a dead key (of either kind).
bool isDeadKey(uint16_t action);

struct Miss {
    int keycode;
    int set;
    uint32_t wanted; // the character, or for a dead key loadkeys' action
    std::optional<uint16_t> got; // the zmap's character there, if it has a record
    bool dead = false;           // loadkeys has a dead key there
};

struct Comparison {
    // Key codes and modifier sets where loadkeys types a character or has a
    // dead key.
    long cells = 0;
    // ... where the zmap types the same character, or has a dead key.
    long kept = 0;
    long accents = 0; // entries of loadkeys' accent table
    long accents_kept = 0; // ... that the zmap has as a compose rule
    std::vector<Miss> misses;
    std::vector<Accent> accents_missed;
};

Comparison compare(const Table &table, const ZKeyboardMap::Zmap &zmap);

} // namespace loadkeys
