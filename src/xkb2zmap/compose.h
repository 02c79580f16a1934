// SPDX-License-Identifier: MIT
#pragma once
// Compose rules for a zmap. A zmap holds two-character rules only, so the
// rules kept are the sequences the layout can type that fit one: a dead key
// and a key, or the Compose key and two keys, giving one character from
// U+0000 to U+FFFF. libxkbcommon answers for each sequence.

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
};

// The rules of `table` (may be null: no rules) that the keys of `walk` reach.
// Dead-key rules come first, then Compose-key rules, each in the order of
// their two characters.
ComposeResult composeRules(xkb_compose_table *table, const WalkResult &walk);

} // namespace xkb2zmap
