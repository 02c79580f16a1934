#pragma once
// The symbol resolver: key symbols and modifier words of keycode lines into
// record values, read from the symbol tables alone. Free functions, so that
// everything that must agree with keyconv on what a symbol means (the
// parser, zmapdump's symbol list) asks the same code.

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/format.h"

namespace keyconv {

struct ResolvedSymbol {
    uint16_t unicode = format::NoCharacter;
    uint32_t zvcode = format::NoKey;
    uint8_t flags = 0;
    uint16_t special = 0;
};

// Resolves one key symbol. False when it names nothing; `out` is written in
// any case and then means nothing. "VoidSymbol" and "nul" resolve to no key
// and no character.
bool resolveSymbol(std::string_view symbol, ResolvedSymbol &out);

// The keymap modifier bits of a modifier word, in any letter case.
std::optional<uint8_t> resolveModifierWord(std::string_view word);

// The Zv key code modifier bits of keymap modifier bits.
uint32_t zvModifierBits(uint8_t modifiers);

} // namespace keyconv
