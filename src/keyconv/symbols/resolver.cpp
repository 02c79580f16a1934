// Resolves key symbols and modifier words into record values.
#include "parser/keymapparser.h"
#include "symbols/symboltables.h"

namespace keyconv {

using namespace symbols;

namespace {

constexpr uint32_t NoKey = 0x01ffffff;
constexpr uint16_t NoCharacter = 0xffff;
constexpr uint32_t EscapeCode = 0x01000000;
constexpr uint32_t ZvModifierBits = 0x3e000000; // Shift, Control, Alt, Meta, keypad
constexpr uint32_t FirstDeadKey = 0x01001250;
constexpr uint32_t LastDeadKey = 0x01001262;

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

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

uint16_t systemCode(std::string_view sym)
{
    using namespace ZKeyboardMap;
    if (sym == "Decr_Console")
        return SystemConsolePrevious;
    if (sym == "Incr_Console")
        return SystemConsoleNext;
    if (startsWith(sym, "Console_")) {
        const int64_t console = int64_t(toDecimal(sym.substr(8))) - 1;
        if (console >= 0 && console <= SystemConsoleMask)
            return static_cast<uint16_t>(SystemConsoleFirst + console);
        return 0;
    }
    if (sym == "Boot")
        return SystemReboot;
    if (sym == "ZvZap")
        return SystemZap;
    return 0;
}

} // namespace

bool KeymapParser::parseModifier(const std::string &str, uint8_t &modifier)
{
    std::string lstr = str;
    for (char &c : lstr) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    for (std::size_t i = 0; i < modifier_map_size; ++i) {
        if (lstr == modifier_map[i].symbol) {
            modifier = modifier_map[i].modifier;
            return true;
        }
    }
    return false;
}

uint32_t KeymapParser::toZvModifiers(uint8_t modifiers)
{
    uint32_t zvmodifiers = 0;
    for (std::size_t i = 0; i < modifier_map_size; ++i) {
        if (modifiers & modifier_map[i].modifier)
            zvmodifiers |= modifier_map[i].zvmodifier;
    }
    return zvmodifiers;
}

bool KeymapParser::parseSymbol(const std::string &str, uint16_t &unicode, uint32_t &zvcode,
                               uint8_t &flags, uint16_t &special)
{
    using namespace ZKeyboardMap;
    std::string_view sym = str;
    flags = 0;
    if (!sym.empty() && sym.front() == '+') {
        flags = IsLetter;
        sym.remove_prefix(1);
    }
    special = 0;
    zvcode = NoKey;
    unicode = NoCharacter;

    if (sym == "VoidSymbol" || sym == "nul")
        return true;
    // A lone "+" leaves nothing to resolve.
    if (sym.empty())
        return false;
    if (sym.front() >= '0' && sym.front() <= '9')
        return false;

    if (sym.size() == 6 && sym[1] == '+' && (sym[0] == 'U' || sym[0] == 'u')) {
        uint32_t value = 0;
        for (char c : sym.substr(2)) {
            const int d = hexDigit(c);
            if (d < 0)
                return false;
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
            uint8_t modifier = 0;
            if (!parseModifier(std::string(sym.substr(0, underpos)), modifier))
                break;
            zvmod |= toZvModifiers(modifier);
            sym.remove_prefix(underpos + 1);
        }

        uint8_t modcode = 0;
        if (parseModifier(std::string(sym), modcode)) {
            special = modcode;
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
                zvcode = EscapeCode;
            }
        }

        if (zvcode != NoKey && unicode == NoCharacter) {
            const uint32_t zvcode_no_mod = zvcode & ~ZvModifierBits;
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
            return false;

        zvcode |= zvmod;
    }

    if (unicode >= 0x20 && unicode <= 0xff && zvcode == NoKey)
        zvcode = unicode;
    return true;
}

} // namespace keyconv
