// SPDX-License-Identifier: MIT
#pragma once
// How a handler that reads a zmap turns key presses into text: the rules
// that zmap(5) writes down under "HOW A HANDLER TYPES", as a small state
// machine over the mapping and compose records. zmapdump's --type and
// --keys, the comparison with libxkbcommon and the benchmarks all press
// keys through this one model.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "keyboardmap.h"

namespace keyconv::typing {

// What one event did.
enum class Action {
    NoRecord,      // a press with no record for the key in the modifier set
    Modifier,      // a modifier key: its bits set in S
    ModifierUp,    // the release of a modifier key: the bits its press set cleared
    Release,       // the release of any other key: nothing
    CapsLock,      // Caps Lock toggled
    NumLock,       // Num Lock toggled
    DeadKey,       // an accent now pending
    ComposeStart,  // a Compose sequence started
    Shortcut,      // a key sent with Control: no text
    Character,     // a character typed, or given to a pending accent or sequence
    Nothing,       // a record without a character, or with a control character
};

// One event: the record used (none for a release or a missing record), what
// it did and the text it typed (often none: a pending accent or sequence
// takes the character in).
struct Step {
    std::optional<ZKeyboardMap::Mapping> record;
    Action action = Action::NoRecord;
    std::u16string typed;
};

// Whether a character is one that a key types as text: not a control
// character (below U+0020, U+007F to U+009F) and not 0xFFFF, "none".
bool typesText(uint16_t c);

// The Zv key codes the rules look for, without their added bits.
uint32_t capsLockKey();
uint32_t numLockKey();
uint32_t composeKey();

class Typist {
public:
    // The records are used as they are; a pair of key code and modifier set
    // that occurs twice in a broken file takes its first record, and so does
    // a pair of compose characters (the first rule in the file wins).
    Typist(const std::vector<ZKeyboardMap::Mapping> &keymap,
           const std::vector<ZKeyboardMap::Composing> &compose);

    // Back to the state at the start, with nothing typed.
    void reset();

    Step press(uint16_t keycode);
    Step release(uint16_t keycode);

    // Everything typed so far.
    const std::u16string &text() const { return m_text; }
    // The state, for a trace.
    uint8_t modifiers() const { return m_modifiers; }
    bool capsLock() const { return m_caps; }
    bool numLock() const { return m_num; }
    std::optional<uint16_t> pendingAccent() const { return m_accent; }
    bool composing() const { return m_sequence; }
    std::optional<uint16_t> composeFirst() const { return m_first; }

    // The record a press of `keycode` takes now, Caps Lock included; null
    // for none.
    const ZKeyboardMap::Mapping *lookup(uint16_t keycode) const;
    // The rule for two characters: the first one in the file, if any.
    std::optional<uint16_t> rule(uint16_t first, uint16_t second) const;

private:
    const ZKeyboardMap::Mapping *find(uint16_t keycode, uint8_t modifiers) const;
    void modifier(uint16_t keycode, const ZKeyboardMap::Mapping &m, Step &step);
    void deadKey(const ZKeyboardMap::Mapping &m, Step &step);
    void startSequence(Step &step);
    void character(uint16_t c, Step &step);
    void emit(uint16_t c, Step &step);

    std::unordered_map<uint32_t, ZKeyboardMap::Mapping> m_records;
    std::unordered_map<uint32_t, uint16_t> m_rules;
    std::unordered_map<uint16_t, uint8_t> m_held; // modifier keys down: the bits each set
    std::u16string m_text;
    uint8_t m_modifiers = 0;
    bool m_caps = false;
    bool m_num = false;
    std::optional<uint16_t> m_accent;
    bool m_sequence = false;
    std::optional<uint16_t> m_first;
};

} // namespace keyconv::typing
