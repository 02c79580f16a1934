// SPDX-License-Identifier: MIT
// Resolves key symbols and modifier words into record values.
#include "symbols/resolver.h"

#include <cstring>

#include "model/format.h"
#include "numbers/numbers.h"
#include "symbols/symboltables.h"

namespace keyconv {

using namespace symbols;
using namespace format;

namespace {

// Lookups are linear scans in table order, and the first row that matches
// wins. Each comparison is made cheap instead: the length first, then the
// first byte, and only then the rest.
inline bool sameName(std::string_view row, std::string_view name)
{
    // Empty names are refused because the first-byte test reads front(). With equal sizes, memcmp
    // covers the remaining size - 1 bytes.
    return row.size() == name.size() && !name.empty() && row.front() == name.front()
           && std::memcmp(row.data() + 1, name.data() + 1, name.size() - 1) == 0;
}

// Searches the `field` column of `rows` and gives the first match, or nullptr when none matches.
template <typename Row>
inline const Row *firstRow(const Row *rows, std::size_t size, std::string_view Row::*field,
                           std::string_view name)
{
    const Row *const end = rows + size;
#pragma GCC unroll 8
    for (const Row *row = rows; row != end; ++row) {
        if (sameName(row->*field, name))
            return row;
    }
    return nullptr;
}

// Only ASCII A-Z are lowered; every other byte, 0x80 and above too, stays as it is.
inline char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `word` with its ASCII capitals lowered equals `row`, a lower-case word.
inline bool sameWordLowered(std::string_view row, std::string_view word)
{
    // Only `word` is lowered, so "AltGr" matches a row "altgr", but a row holding capitals never
    // matches. An empty word never matches.
    if (row.size() != word.size() || word.empty() || row.front() != lowered(word.front()))
        return false;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (row[i] != lowered(word[i]))
            return false;
    }
    return true;
}

// 0 means no system key. "Console_1" gives toDecimal("1") - 1 = 0, so SystemConsoleFirst. A
// non-number converts to 0 and becomes -1, which is refused; int64_t keeps INT32_MIN - 1 from
// overflowing.
uint16_t systemCode(std::string_view sym)
{
    using namespace ZKeyboardMap;
    for (std::size_t i = 0; i < symbol_system_size; ++i) {
        if (sym == symbol_system[i].symbol)
            return symbol_system[i].code;
    }
    if (sym.starts_with(console_prefix)) {
        const int64_t console = int64_t(toDecimal(sym.substr(console_prefix.size()))) - 1;
        if (console >= 0 && console <= SystemConsoleMask)
            return static_cast<uint16_t>(SystemConsoleFirst + console);
    }
    return 0;
}

} // namespace

std::optional<uint8_t> modifierBits(std::string_view word)
{
    // The rows are lower case; the word is compared as if lowered.
    for (std::size_t i = 0; i < modifier_map_size; ++i) {
        if (sameWordLowered(modifier_map[i].symbol, word))
            return modifier_map[i].modifier;
    }
    return std::nullopt;
}

// A row counts when any of its modifier bits is set in `modifiers`. Its Zv modifier bit is then
// ORed in.
uint32_t toZvModifiers(uint8_t modifiers)
{
    uint32_t zvmodifiers = 0;
    for (std::size_t i = 0; i < modifier_map_size; ++i) {
        if (modifiers & modifier_map[i].modifier)
            zvmodifiers |= modifier_map[i].zvmodifier;
    }
    return zvmodifiers;
}

ResolvedSymbol resolveSymbol(std::string_view str)
{
    using namespace ZKeyboardMap;
    ResolvedSymbol out;
    auto &[resolved, unicode, zvcode, flags, special, problem, character] = out;
    std::string_view sym = str;
    flags = 0;
    // The "+" is stripped first, so "+a" resolves like "a" but carries IsLetter.
    if (!sym.empty() && sym.front() == '+') {
        flags = IsLetter;
        sym.remove_prefix(1);
    }
    special = 0;
    zvcode = NoKey;
    unicode = NoCharacter;

    // A void symbol resolves with NoKey and NoCharacter. Its flags still hold IsLetter when it was
    // written with "+".
    for (std::size_t i = 0; i < symbol_void_size; ++i) {
        if (sym == symbol_void[i]) {
            resolved = true;
            return out;
        }
    }
    // A lone "+" leaves nothing to resolve.
    if (sym.empty())
        return out;
    // A symbol that starts with a digit is left unresolved.
    if (sym.front() >= '0' && sym.front() <= '9')
        return out;

    // "U+" must be followed by exactly four hex digits, so the value fits 16 bits. zvcode stays
    // NoKey here, and "U+00e9" gets zvcode 0xe9 at the end.
    if (sym.size() == 6 && sym[1] == '+' && (sym[0] == 'U' || sym[0] == 'u')) {
        uint32_t value = 0;
        for (char c : sym.substr(2)) {
            const int d = hexDigitValue(c);
            if (d < 0)
                return out;
            value = value * 16 + static_cast<uint32_t>(d);
        }
        unicode = static_cast<uint16_t>(value);
    } else {
        // A synonym is replaced once, before any modifier prefix is taken off.
        if (const auto *row = firstRow(symbol_synonyms, symbol_synonyms_size,
                                       &symbol_synonyms_t::from, sym))
            sym = row->to;

        uint32_t zvmod = 0;
        // Prefixes such as "Control_" in "Control_a" are peeled into `zvmod`, leaving "a". Peeling
        // stops at a leading underscore or at a word that is no modifier.
        for (;;) {
            const std::size_t underpos = sym.find('_');
            if (underpos == std::string_view::npos || underpos == 0)
                break;
            const std::optional<uint8_t> modifier = modifierBits(sym.substr(0, underpos));
            if (!modifier)
                break;
            zvmod |= toZvModifiers(*modifier);
            sym.remove_prefix(underpos + 1);
        }

        // The word that is left may itself be a modifier. It then keeps its bits in `special` and
        // still gets a key code lookup.
        if (const std::optional<uint8_t> modcode = modifierBits(sym)) {
            special = *modcode;
            flags |= IsModifier;
        }

        if (const auto *row = firstRow(symbol_map, symbol_map_size, &symbol_map_t::symbol, sym))
            zvcode = row->zvcode;

        // A lone letter that is not in the table takes the upper-case key code and keeps its own
        // case as the character: "a" gives zvcode 0x41 and unicode 0x61.
        if (zvcode == NoKey && sym.size() == 1) {
            const auto letter = static_cast<unsigned char>(sym.front());
            if (letter >= 'a' && letter <= 'z') {
                zvcode = letter - 0x20u;
                unicode = letter;
            } else if (letter >= 'A' && letter <= 'Z') {
                zvcode = letter;
                unicode = letter;
            }
        }

        // A system key is tried only when nothing else gave a key code. It is carried as
        // EscapeKey, with its System code in `special`.
        if (zvcode == NoKey) {
            if (const uint16_t sys = systemCode(sym)) {
                flags |= IsSystem;
                special = sys;
                zvcode = EscapeKey;
            }
        }

        // The character falls back to the key code without its added bits, when that code is 0xff
        // or less.
        if (zvcode != NoKey && unicode == NoCharacter) {
            const uint32_t zvcode_no_mod = zvcode & ~ZvAddedBits;
            if (zvcode_no_mod <= 0xff)
                unicode = static_cast<uint16_t>(zvcode_no_mod);
        }

        // A dead key replaces all earlier flags with IsDead. The first matching table row gives
        // the character; without one, the character found so far stays.
        if (zvcode >= FirstDeadKey && zvcode <= LastDeadKey) {
            flags = IsDead;
            for (std::size_t i = 0; i < symbol_dead_unicode_size; ++i) {
                if (symbol_dead_unicode[i].dead == zvcode) {
                    unicode = symbol_dead_unicode[i].unicode;
                    break;
                }
            }
        }

        if (zvcode == NoKey && unicode == NoCharacter)
            return out;

        // The prefix modifiers are added last, so the range checks above see the plain key code.
        zvcode |= zvmod;
    }

    // Mostly reached from "U+": a character in 0x20..0xff becomes its own key code.
    if (unicode >= 0x20 && unicode <= 0xff && zvcode == NoKey)
        zvcode = unicode;
    resolved = true;
    return out;
}

namespace {

// Adapts resolveSymbol to the SymbolResolver interface; the decoder argument is not used.
class TableResolver final : public SymbolResolver {
public:
    ResolvedSymbol resolve(std::string_view symbol, TextDecoder &) const override
    {
        return resolveSymbol(symbol);
    }
};

const TableResolver table_resolver;

} // namespace

// Returns the one static instance.
const SymbolResolver &tableResolver() { return table_resolver; }

} // namespace keyconv
