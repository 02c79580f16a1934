// SPDX-License-Identifier: MIT
#pragma once
// The symbols of console keymaps that keyconv's table does not hold, as the
// console's keymap loader reads them:
//
// - numbers in every form (decimal, 0x hexadecimal, octal), which stand for
//   a byte of the character set in force, or above 0xff for an action code
//   of the console (0x0b00 + byte a letter, 0x0100 + n a function key, ...);
// - U+X to U+XXXXXX with any number of hexadecimal digits;
// - the console's own names of characters and actions (euro, alef,
//   thai_kokai, Hex_0, Show_Memory, dead_kcaron, ...);
// - every keysym name of libxkbcommon (aogonek, Cyrillic_zhe, Greek_alpha,
//   EuroSign), read through its keysym functions.
//
// A character outside Latin-1 is stored as keyconv stores U+XXXX: the
// character with no Zv key code (0x01ffffff), as xkb2zmap does; Latin-1
// characters have their own code and ASCII letters their capital's, as in
// keyconv's table. Keys that type no character take the Zv key of the same
// meaning, as xkb2zmap gives them (X Home is the console's Find).

#include <string_view>

#include "symbols/resolver.h"

namespace kmap2zmap {

class ConsoleSymbols final : public keyconv::SymbolResolver {
public:
    // keyconv's table first, with the same records for its names; then the
    // forms above. A name the console knows that gives no record resolves
    // to false with its SymbolProblem.
    keyconv::ResolvedSymbol resolve(std::string_view symbol,
                                    keyconv::TextDecoder &charset) const override;
};

} // namespace kmap2zmap
