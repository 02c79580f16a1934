// SPDX-License-Identifier: MIT
#pragma once
// Resolves the words of a keycode line: key symbols into the values of a
// mapping record, modifier words into keymap modifier bits. Free functions
// over the symbol tables, so that everything that must agree with keyconv on
// what a symbol means (the parser, zmapdump's symbol list) asks the same code.

#include <cstdint>
#include <optional>
#include <string_view>

namespace keyconv {

// What one key symbol resolves to. `resolved` is false for a symbol that
// names nothing; the other fields then carry no meaning. A resolved symbol
// with no key (NoKey) and no character (NoCharacter) is one that does
// nothing, such as "VoidSymbol".
struct ResolvedSymbol {
    bool resolved = false;
    uint16_t unicode = 0;
    uint32_t zvcode = 0;
    uint8_t flags = 0;
    uint16_t special = 0;
};

ResolvedSymbol resolveSymbol(std::string_view symbol);

// The keymap modifier bits of a modifier word ("shift", "AltGr", ...; any
// letter case), or nullopt for any other word.
std::optional<uint8_t> modifierBits(std::string_view word);

// The Zv key code modifier mask for keymap modifier bits.
uint32_t toZvModifiers(uint8_t modifiers);

} // namespace keyconv
