// SPDX-License-Identifier: MIT
#pragma once
// --type and --keys: key presses written as words, pressed through a map
// with the typing model, and the shortest words that type a text. Also the
// names of keys that --char, --key and --type share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "keyboardmap.h"

namespace zmapdump {

// The names of a map's keys. A key is named by the character it types plain
// where that names it alone: the lowest key code that types the character
// plain, a character that is visible, no '+' and no Linux key name of
// another key. Any other key has its Linux key name ("ENTER"), or KEY_ and
// its code where the kernel names none.
class KeyWords {
public:
    explicit KeyWords(const std::vector<ZKeyboardMap::Mapping> &keymap);
    // "´", "a", "ENTER".
    std::string word(uint16_t keycode) const;
    // The word with the Linux key name beside it where the two differ by
    // more than the letter case: "´ (EQUAL)", "a", "ENTER".
    std::string label(uint16_t keycode) const;
    // The key a word names: a Linux key name, KEY_ and a code, or a
    // character the key types plain; either may be followed by " (NAME)",
    // the Linux key name of the same key.
    std::optional<uint16_t> keycode(std::string_view word) const;

private:
    std::optional<uint16_t> plainOwner(std::string_view word) const;
    std::unordered_map<uint16_t, uint16_t> m_named;  // key code -> character naming it
    std::unordered_map<uint16_t, uint16_t> m_owner;  // character -> key code it names
};

// The characters of UTF-8 text, as a terminal's columns for the scripts
// that a keyboard types.
std::size_t characterCount(std::string_view utf8);
// UTF-16 text as UTF-8, characters beyond U+FFFF included.
std::string utf8Text(std::u16string_view units);

// The name of a modifier bit as the symbol table spells it: "Shift", "AltGr".
std::string modifierName(uint8_t bit);
// The keys to hold and the key to press: "Shift+AltGr+e".
std::string pressWord(uint8_t modifiers, const std::string &key);

// One key event: a press or a release of a key code, and the word it came from.
struct KeyEvent {
    bool press;
    uint16_t keycode;
    std::string word;
};

// The events of EVENTS: words split at white space; "+N" and "-N" press and
// release key code N; any other word presses a key (and releases it), after
// the modifier keys its "Shift+", "AltGr+", ... ask for, in this map. A
// word "(NAME)" after a key word names the same key by its Linux name.
// nullopt, with the reason in `why`, at the first word that is none of these.
std::optional<std::vector<KeyEvent>> parseEvents(std::string_view events,
                                                 const std::vector<ZKeyboardMap::Mapping> &keymap,
                                                 const KeyWords &words, std::string &why);

// --type: the text that the events type, as UTF-8 and a line feed; with
// `verbose`, a line per event before it.
std::string typeEvents(const std::vector<KeyEvent> &events, const ZKeyboardMap::Zmap &zmap,
                       bool verbose);

// Every character that the records of a map type and its compose rules
// give, in code order: the text that --keys and --type must carry both ways.
std::u16string charactersOf(const ZKeyboardMap::Zmap &zmap);

// --keys: the words that type `text` (UTF-16), pressed from the state at the
// start; the characters no key sequence types are left out and listed.
struct KeysAnswer {
    std::string words;
    std::vector<uint32_t> missing;
};
KeysAnswer keysFor(std::u16string_view text, const ZKeyboardMap::Zmap &zmap);

} // namespace zmapdump
