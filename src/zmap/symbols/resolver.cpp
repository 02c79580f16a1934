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
// wins. Each row's test is made cheap instead: the keys beside the table are
// compared a block at a time, and a name only where its key agrees.
// Returns the index of the first row for which `same` holds, or Rows.
template <std::size_t Rows, typename Same>
inline std::size_t firstRow(const NameKeys<Rows> &keys, uint16_t key, Same same)
{
    // Eight keys compared at once, in vector registers where the machine has
    // them; the compilers lower the vectors to plain words where not.
    using Lanes = int16_t __attribute__((vector_size(16)));
    constexpr std::size_t lanes = sizeof(Lanes) / sizeof(int16_t);
    constexpr std::size_t block_size = NameKeys<Rows>::block;
    static_assert(block_size % lanes == 0);
    const auto k = static_cast<int16_t>(key);
    const Lanes wanted = {k, k, k, k, k, k, k, k};
    const auto agreeing = [&](std::size_t first) {
        Lanes part;
        std::memcpy(&part, &keys.key[first], sizeof part);
        return part == wanted;
    };
    const auto any = [](Lanes agree) {
        uint64_t halves[2];
        std::memcpy(halves, &agree, sizeof halves);
        return (halves[0] | halves[1]) != 0;
    };
    for (std::size_t block = 0; block < Rows; block += block_size) {
        Lanes agree{};
#pragma GCC unroll 8
        for (std::size_t first = block; first < block + block_size; first += lanes)
            agree |= agreeing(first);
        if (!any(agree))
            continue;
        // A key agrees somewhere in the block: the rows of those keys, in
        // order, eight at a time.
        for (std::size_t first = block; first < block + block_size; first += lanes) {
            const Lanes part = agreeing(first);
            if (!any(part))
                continue;
            const std::size_t end = first + lanes < Rows ? first + lanes : Rows;
            for (std::size_t i = first; i < end; ++i) {
                if (keys.key[i] == key && same(i))
                    return i;
            }
        }
    }
    return Rows;
}

// The index of the first row of `rows` whose `field` is `name`, or Rows.
template <typename Row, std::size_t Rows>
inline std::size_t firstNamed(const Row *rows, const NameKeys<Rows> &keys,
                              std::string_view Row::*field, std::string_view name)
{
    return firstRow(keys, nameKey(name), [&](std::size_t i) { return rows[i].*field == name; });
}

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
    const std::size_t i =
        firstRow(modifier_map_keys, nameKey(word, true), [&](std::size_t row) {
            const std::string_view name = modifier_map[row].symbol;
            if (name.size() != word.size())
                return false;
            // The rows are lower-case letters alone: a byte lowers to one
            // of them exactly when setting its bit 0x20 gives it.
            for (std::size_t c = 0; c < word.size(); ++c) {
                if (name[c] != (word[c] | 0x20))
                    return false;
            }
            return true;
        });
    if (i == modifier_map_size)
        return std::nullopt;
    return modifier_map[i].modifier;
}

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
    if (!sym.empty() && sym.front() == '+') {
        flags = IsLetter;
        sym.remove_prefix(1);
    }
    special = 0;
    zvcode = NoKey;
    unicode = NoCharacter;

    for (std::size_t i = 0; i < symbol_void_size; ++i) {
        if (sym == symbol_void[i]) {
            resolved = true;
            return out;
        }
    }
    // A lone "+" leaves nothing to resolve.
    if (sym.empty())
        return out;
    if (sym.front() >= '0' && sym.front() <= '9')
        return out;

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
        const std::size_t synonym =
            firstNamed(symbol_synonyms, symbol_synonyms_keys, &symbol_synonyms_t::from, sym);
        if (synonym != symbol_synonyms_size)
            sym = symbol_synonyms[synonym].to;

        uint32_t zvmod = 0;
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

        if (const std::optional<uint8_t> modcode = modifierBits(sym)) {
            special = *modcode;
            flags |= IsModifier;
        }

        const std::size_t named = firstNamed(symbol_map, symbol_map_keys, &symbol_map_t::symbol, sym);
        if (named != symbol_map_size)
            zvcode = symbol_map[named].zvcode;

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

        if (zvcode == NoKey) {
            if (const uint16_t sys = systemCode(sym)) {
                flags |= IsSystem;
                special = sys;
                zvcode = EscapeKey;
            }
        }

        if (zvcode != NoKey && unicode == NoCharacter) {
            const uint32_t zvcode_no_mod = zvcode & ~ZvAddedBits;
            if (zvcode_no_mod <= 0xff)
                unicode = static_cast<uint16_t>(zvcode_no_mod);
        }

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

        zvcode |= zvmod;
    }

    if (unicode >= 0x20 && unicode <= 0xff && zvcode == NoKey)
        zvcode = unicode;
    resolved = true;
    return out;
}

namespace {

class TableResolver final : public SymbolResolver {
public:
    ResolvedSymbol resolve(std::string_view symbol, TextDecoder &) const override
    {
        return resolveSymbol(symbol);
    }
};

const TableResolver table_resolver;

} // namespace

const SymbolResolver &tableResolver() { return table_resolver; }

} // namespace keyconv
