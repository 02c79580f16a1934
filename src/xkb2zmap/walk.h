// SPDX-License-Identifier: MIT
#pragma once
// The state walk: every evdev key in every combination of Shift, AltGr,
// Control and Alt, resolved by libxkbcommon into the records of a zmap, and
// every symbol of the layout that no record can hold.

#include <cstdint>
#include <string>
#include <vector>

#include <xkbcommon/xkbcommon.h>

#include "keyboardmap.h"

namespace xkb2zmap {

// The real modifiers that stand for the zmap's modifiers in this keymap.
// AltGr is what pressing the key with ISO_Level3_Shift sets (0 when the
// layout has no such key), NumLock what pressing Num_Lock locks.
struct ModifierMasks {
    xkb_mod_mask_t shift = 0;
    xkb_mod_mask_t altgr = 0;
    xkb_mod_mask_t control = 0;
    xkb_mod_mask_t alt = 0;
    xkb_mod_mask_t lock = 0;
    xkb_mod_mask_t numlock = 0;
};
ModifierMasks modifierMasks(xkb_keymap *keymap);

// The words of a zmap modifier set made of Shift, AltGr, Control and Alt:
// "plain", "shift", "shift+altgr", ...
std::string modifierSetWords(uint8_t modifiers);

// Something the layout defines that the zmap does not get.
struct Loss {
    enum Kind {
        AboveBmp,     // a character above U+FFFF
        OutOfReach,   // a level (5 to 8, or another group) no modifier set reaches
        NoEquivalent, // a keysym without character and without Zv key code
        OwnModifier,  // a level in a set where the key stays the modifier it sets
    };
    Kind kind;
    uint16_t key;          // evdev key code
    std::string key_name;  // XKB key name, such as AC01
    std::string place;     // modifier set words, or "level 5"
    xkb_keysym_t keysym;
    // A warning line of its own: every character and dead key, and what a
    // typing key loses; otherwise told of only with --verbose (keys that no
    // console has, and keys that do not type).
    bool listed;
};

struct WalkResult {
    std::vector<ZKeyboardMap::Mapping> keymap; // in table order
    std::vector<Loss> losses;                  // by key, then place
    // What compose sequences can start from and continue with: the keysyms
    // that type one character, with that character, in keysym order (keypad
    // keysyms only for characters that no other keysym types); the dead
    // keys; whether a key gives Multi_key.
    std::vector<std::pair<xkb_keysym_t, uint16_t>> typed;
    std::vector<xkb_keysym_t> dead_keys;
    bool has_compose_key = false;
};

WalkResult walkKeymap(xkb_keymap *keymap);

} // namespace xkb2zmap
