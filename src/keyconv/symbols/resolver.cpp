// Resolves key symbols and modifier words into record values.
#include "symbols/resolver.h"

#include "model/format.h"
#include "reader/numbers.h"
#include "symbols/symboltables.h"

namespace keyconv {

using namespace symbols;
using namespace format;

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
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
    std::string lower(word);
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    for (std::size_t i = 0; i < modifier_map_size; ++i) {
        if (lower == modifier_map[i].symbol)
            return modifier_map[i].modifier;
    }
    return std::nullopt;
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
    auto &[resolved, unicode, zvcode, flags, special] = out;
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
            const int d = hexDigit(c);
            if (d < 0)
                return out;
            value = value * 16 + static_cast<uint32_t>(d);
        }
        unicode = static_cast<uint16_t>(value);
    } else {
        for (std::size_t i = 0; i < symbol_synonyms_size; ++i) {
            if (sym == symbol_synonyms[i].from) {
                sym = symbol_synonyms[i].to;
                break;
            }
        }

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

        for (std::size_t i = 0; i < symbol_map_size; ++i) {
            if (sym == symbol_map[i].symbol) {
                zvcode = symbol_map[i].zvcode;
                break;
            }
        }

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

} // namespace keyconv
