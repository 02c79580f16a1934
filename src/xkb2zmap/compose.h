// SPDX-License-Identifier: MIT
#pragma once
// Compose rules for a zmap. A zmap holds two-character rules only, so the
// rules kept are the sequences the layout can type that fit one: a dead key
// and a key, or the Compose key and two keys, giving one character from
// U+0000 to U+FFFF. libxkbcommon answers for each sequence.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <xkbcommon/xkbcommon-compose.h>

#include "keyboardmap.h"
#include "walk.h"

namespace xkb2zmap {

struct ComposeResult {
    std::vector<ZKeyboardMap::Composing> rules;
    // Sequences that start on this layout but do not fit a rule: longer
    // ones, and those whose result is not one character up to U+FFFF.
    int left_out = 0;
    // Pairs where a dead key and the Compose key give different results;
    // the dead key's rule is the one kept.
    struct Conflict {
        uint16_t first;
        uint16_t second;
        uint16_t dead_result;
        uint16_t compose_result;
    };
    std::vector<Conflict> conflicts;
    // The sequences asked of libxkbcommon, and whether the budget stopped
    // the asking before all were.
    std::size_t asked = 0;
    bool stopped = false;
};

// libxkbcommon cannot list a Compose table, so each sequence the layout can
// type is asked of its compose state: dead key + key, Compose + key, and
// Compose + key + key after each one that goes on. No registry layout needs
// more than about 26,000 (21,400 of them Compose + key + key, with
// compose:ralt), and a layout that types 300 keysyms at most 95,000; a
// keymap that types thousands of keysyms with a Compose file in which each
// of them goes on would need millions, each of which costs more the larger
// the table. The budget stops that, with a warning.
inline constexpr std::size_t ComposeSequenceBudget = 100000;

// The rules of `table` (may be null: no rules) that the keys of `walk` reach.
// Dead-key rules come first, then Compose-key rules, each in the order of
// their two characters. At most `budget` sequences are asked, in the order
// dead keys, then the Compose key, each by keysym.
ComposeResult composeRules(xkb_compose_table *table, const WalkResult &walk,
                           std::size_t budget = ComposeSequenceBudget);

} // namespace xkb2zmap
