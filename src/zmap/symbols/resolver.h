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

class TextDecoder;

// Why a symbol that names something gives no record.
enum class SymbolProblem : uint8_t {
    None,
    NoZvKey,     // an action of the console that no Zv key stands for
    ConsoleOnly, // the same, for an action that only the console itself uses
    DeadKeyWithoutZvKey, // a dead key of the console that no Zv key stands for
    AboveBmp,    // a character above U+FFFF, which the record's field cannot hold
};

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
    // For a symbol that is not resolved although it names something: what it
    // is, and for AboveBmp the character.
    SymbolProblem problem = SymbolProblem::None;
    uint32_t character = 0;
};

// keyconv's symbols: the names of the symbol tables, single letters, the
// U+XXXX form, system keys and modifier prefixes, and nothing else.
ResolvedSymbol resolveSymbol(std::string_view symbol);

// The symbol vocabulary a reader resolves key symbols with.
class SymbolResolver {
public:
    virtual ~SymbolResolver() = default;
    // Resolves `symbol`. `charset` is the decoder of the character set in
    // force, for symbols that stand for a byte of it; its state may advance.
    virtual ResolvedSymbol resolve(std::string_view symbol, TextDecoder &charset) const = 0;
};

// The resolver of resolveSymbol(), which ignores the character set.
const SymbolResolver &tableResolver();

// The keymap modifier bits of a modifier word ("shift", "AltGr", ...; any
// letter case), or nullopt for any other word.
std::optional<uint8_t> modifierBits(std::string_view word);

// The Zv key code modifier mask for keymap modifier bits.
uint32_t toZvModifiers(uint8_t modifiers);

} // namespace keyconv
