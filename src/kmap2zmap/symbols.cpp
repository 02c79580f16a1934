// SPDX-License-Identifier: MIT
#include "symbols.h"

#include <string>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include "consolenames.h"
#include "keysyms/keysyms.h"
#include "model/format.h"
#include "numbers/numbers.h"
#include "platform/textdecoder.h"

namespace kmap2zmap {

namespace {

using keyconv::ResolvedSymbol;
using keyconv::SymbolProblem;
using namespace keyconv::format;

// Symbol texts longer than any name are no names; a bound keeps hostile
// input from costing copies of long lines.
constexpr std::size_t LongestName = 64;
// Numeric symbols: below 0x1000 a byte or an action code, from there on a
// character; the console's loader takes none above this.
constexpr int64_t FirstCharacterNumber = 0x1000;
constexpr int64_t LargestNumber = 0x7fffffff;

ResolvedSymbol problem(SymbolProblem p, uint32_t character = 0)
{
    ResolvedSymbol r;
    r.problem = p;
    r.character = character;
    return r;
}

ResolvedSymbol record(uint16_t unicode, uint32_t zvcode, uint8_t flags = 0, uint16_t special = 0)
{
    ResolvedSymbol r;
    r.resolved = true;
    r.unicode = unicode;
    r.zvcode = zvcode;
    r.flags = flags;
    r.special = special;
    return r;
}

// A control character: the key of the console name it has (Escape, Tab,
// BackSpace, Delete, Control_a, ...), or none.
ResolvedSymbol control(uint8_t byte)
{
    const ResolvedSymbol r = keyconv::resolveSymbol(controlName(byte));
    return r.resolved ? r : problem(SymbolProblem::NoZvKey);
}

// The record of a character: its own Zv key code in Latin-1 (an ASCII
// letter its capital's), none beyond.
ResolvedSymbol character(uint32_t c)
{
    if (c > 0xffff)
        return problem(SymbolProblem::AboveBmp, c);
    if (c < 0x20 || c == 0x7f)
        return control(static_cast<uint8_t>(c));
    if (c >= 0x80 && c < 0xa0)
        return problem(SymbolProblem::NoZvKey);
    return record(static_cast<uint16_t>(c), xkb2zmap::characterKeyCode(c));
}

// The character of one byte in the character set in force.
std::optional<uint32_t> decodeByte(uint8_t byte, keyconv::TextDecoder &charset)
{
    const char b = static_cast<char>(byte);
    const std::u16string text = charset.decode(std::string_view(&b, 1));
    if (text.size() != 1)
        return std::nullopt;
    return text.front();
}

// A dead key by the character of its accent: the dead key of that accent,
// typing that very character, so that compose rules written with it work.
ResolvedSymbol deadKeyOfCharacter(uint32_t c)
{
    struct accent_t {
        uint32_t character;
        xkb_keysym_t keysym;
    };
    // clang-format off
    static constexpr accent_t accents[] = {
        {'`', XKB_KEY_dead_grave}, {'\'', XKB_KEY_dead_acute}, {0xb4, XKB_KEY_dead_acute},
        {'^', XKB_KEY_dead_circumflex}, {'~', XKB_KEY_dead_tilde}, {'"', XKB_KEY_dead_diaeresis},
        {0xa8, XKB_KEY_dead_diaeresis}, {',', XKB_KEY_dead_cedilla}, {0xb8, XKB_KEY_dead_cedilla},
        {0xaf, XKB_KEY_dead_macron}, {0x2d8, XKB_KEY_dead_breve}, {0x2d9, XKB_KEY_dead_abovedot},
        {0x2da, XKB_KEY_dead_abovering}, {0xb0, XKB_KEY_dead_abovering},
        {0x2dd, XKB_KEY_dead_doubleacute}, {0x2c7, XKB_KEY_dead_caron}, {0x2db, XKB_KEY_dead_ogonek},
    };
    // clang-format on
    for (const accent_t &a : accents) {
        if (a.character == c)
            return record(static_cast<uint16_t>(c), xkb2zmap::deadKeyCode(a.keysym), ZKeyboardMap::IsDead);
    }
    return problem(SymbolProblem::DeadKeyWithoutZvKey);
}

ResolvedSymbol resolveName(std::string_view sym, keyconv::TextDecoder &charset, int depth,
                           bool in_table = true);

constexpr uint8_t PadParenLeft = 18;
constexpr uint8_t PadParenRight = 19;

// A numeric symbol below 0x1000: a byte of the character set in force, or
// an action code.
ResolvedSymbol actionOfCode(uint16_t code, keyconv::TextDecoder &charset, int depth)
{
    const uint8_t type = code >> 8;
    const auto byte = static_cast<uint8_t>(code & 0xff);
    switch (type) {
    case ActionLatin:
    case ActionLetter:
    case ActionDeadCharacter: {
        const std::optional<uint32_t> c = decodeByte(byte, charset);
        if (!c)
            return {};
        if (type == ActionDeadCharacter)
            return deadKeyOfCharacter(*c);
        ResolvedSymbol r = character(*c);
        if (type == ActionLetter && r.resolved)
            r.flags |= ZKeyboardMap::IsLetter;
        return r;
    }
    case ActionMeta: {
        // Alt and the character, as keyconv gives Meta_x.
        const std::optional<uint32_t> c = byte < 0x20 || byte == 0x7f ? std::optional<uint32_t>(byte)
                                                                       : decodeByte(byte, charset);
        if (!c)
            return {};
        ResolvedSymbol r = character(*c);
        if (r.resolved)
            r.zvcode |= ZvAlt;
        return r;
    }
    case ActionPad:
        // The keypad's parentheses, which the console types and has no
        // names for.
        if (byte == PadParenLeft || byte == PadParenRight) {
            const uint32_t c = byte == PadParenLeft ? 0x28U : 0x29U; // ( and )
            return record(static_cast<uint16_t>(c), ZvKeypad | c);
        }
        [[fallthrough]];
    default: {
        const std::string name = actionName(code);
        if (name.empty())
            return {};
        return resolveName(name, charset, depth + 1);
    }
    }
}

// U+ followed by hexadecimal digits, as many as there are.
std::optional<uint32_t> unicodeForm(std::string_view sym)
{
    if (sym.size() < 3 || (sym[0] != 'U' && sym[0] != 'u') || sym[1] != '+')
        return std::nullopt;
    const std::optional<int64_t> value = keyconv::parseHexDigits(sym.substr(2), 0x10ffff);
    if (!value)
        return std::nullopt;
    return static_cast<uint32_t>(*value);
}

// What a keysym of libxkbcommon gives: the console key of the same meaning
// for keys without a character (as xkb2zmap gives them), or its character.
ResolvedSymbol keysymRecord(xkb_keysym_t keysym)
{
    if (const auto code = xkb2zmap::specialKeyCode(keysym)) {
        // Keypad keys type the character in their code, as in keyconv.
        const uint32_t bare = *code & ~ZvAddedBits;
        const uint16_t unicode = bare <= 0xff ? static_cast<uint16_t>(bare) : NoCharacter;
        return record(unicode, *code);
    }
    if (const auto sys = xkb2zmap::systemCode(keysym))
        return record(NoCharacter, EscapeKey, ZKeyboardMap::IsSystem, *sys);
    if (xkb2zmap::isMappedDeadKey(keysym))
        return record(xkb2zmap::deadKeyCharacter(keysym), xkb2zmap::deadKeyCode(keysym),
                      ZKeyboardMap::IsDead);
    if (keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_greek)
        return problem(SymbolProblem::DeadKeyWithoutZvKey);
    const uint32_t c = xkb_keysym_to_utf32(keysym);
    if (c == 0)
        return problem(SymbolProblem::NoZvKey);
    return character(c);
}

std::optional<xkb_keysym_t> keysymNamed(std::string_view name)
{
    const std::string text(name);
    const xkb_keysym_t keysym = xkb_keysym_from_name(text.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    return keysym;
}

// Whether a record's values are those a valid zmap holds: a known key with
// no unknown bits, known flags, and the special value its flags call for.
bool validValues(uint32_t zvcode, uint8_t flags, uint16_t special)
{
    using namespace ZKeyboardMap;
    const uint32_t key = zvcode & ~ZvAddedBits;
    if ((zvcode & ZvUnknownBits) || (flags & ~KnownFlags)
        || !((key >= FirstLatin1Key && key <= LastLatin1Key) || (key >= FirstSpecialKey && key <= NoKey)))
        return false;
    if ((flags & IsModifier) && (flags & IsSystem))
        return false;
    if (flags & IsModifier)
        return special != 0 && special <= ModCtrlR && (special & (special - 1)) == 0;
    if (flags & IsSystem)
        return (special >= SystemConsoleFirst && special <= SystemConsoleLast)
               || special == SystemConsolePrevious || special == SystemConsoleNext
               || special == SystemReboot || special == SystemZap;
    return special == 0;
}

// Zv(KEY,U+XXXX[,FLAGS[,SPECIAL]]): a record's values as they are, for what
// no name gives. The numbers are read in the console's forms.
std::optional<ResolvedSymbol> zvForm(std::string_view sym)
{
    if (!sym.starts_with("Zv(") || !sym.ends_with(")"))
        return std::nullopt;
    std::string_view inside = sym.substr(3, sym.size() - 4);
    std::string_view fields[4];
    std::size_t count = 0;
    for (;;) {
        const std::size_t comma = inside.find(',');
        if (count == 4)
            return std::nullopt;
        fields[count++] = inside.substr(0, comma);
        if (comma == std::string_view::npos)
            break;
        inside.remove_prefix(comma + 1);
    }
    const auto number = [](std::string_view text, int64_t max) -> std::optional<int64_t> {
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return std::nullopt;
        return keyconv::parseConsoleNumber(text, false, max);
    };
    if (count < 2)
        return ResolvedSymbol{};
    const std::optional<int64_t> zvcode = number(fields[0], 0xffffffff);
    const std::optional<uint32_t> unicode = unicodeForm(fields[1]);
    const std::optional<int64_t> flags = count >= 3 ? number(fields[2], 0xff) : std::optional<int64_t>(0);
    const std::optional<int64_t> special = count >= 4 ? number(fields[3], 0xffff) : std::optional<int64_t>(0);
    if (!zvcode || !unicode || !flags || !special)
        return ResolvedSymbol{};
    const auto code = static_cast<uint32_t>(*zvcode);
    const auto u = unicode.value_or(NoCharacter);
    if (u > 0xffff || (code == NoKey && u == NoCharacter)
        || !validValues(code, static_cast<uint8_t>(*flags), static_cast<uint16_t>(*special)))
        return ResolvedSymbol{};
    return record(static_cast<uint16_t>(u), code, static_cast<uint8_t>(*flags),
                  static_cast<uint16_t>(*special));
}

// `in_table`: whether keyconv's table may know `sym`; false when it has
// been asked already.
ResolvedSymbol resolveName(std::string_view sym, keyconv::TextDecoder &charset, int depth,
                           bool in_table)
{
    // Names made from action codes are resolved once more, and no further.
    if (depth > 1 || sym.empty() || sym.find('\0') != std::string_view::npos)
        return {};
    // Numbers and U+ forms take any number of digits (leading zeros are
    // still one number); no name is longer than LongestName.
    const bool name_length = sym.size() <= LongestName;
    if (in_table && name_length) {
        if (const ResolvedSymbol r = keyconv::resolveSymbol(sym); r.resolved)
            return r;
    }
    if (sym.front() >= '0' && sym.front() <= '9') {
        const auto code = keyconv::parseConsoleNumber(sym, false, LargestNumber);
        if (!code)
            return {};
        if (*code < FirstCharacterNumber)
            return actionOfCode(static_cast<uint16_t>(*code), charset, depth);
        // The console's loader keeps a character as its code with 0xf000
        // flipped, and takes a number from 0x1000 on as one so kept; ASCII
        // stays what its byte is.
        const auto c = static_cast<uint32_t>(*code ^ 0xf000);
        return c < 0x80 ? actionOfCode(static_cast<uint16_t>(c), charset, depth) : character(c);
    }
    if (const std::optional<uint32_t> c = unicodeForm(sym))
        return character(*c);
    if (!name_length)
        return {};
    if (const std::optional<ResolvedSymbol> r = zvForm(sym))
        return *r;
    if (const std::optional<std::string_view> name = consoleNameKeysym(sym)) {
        const auto keysym = keysymNamed(*name);
        return keysym ? keysymRecord(*keysym) : ResolvedSymbol{};
    }
    if (const std::optional<uint16_t> code = actionCode(sym)) {
        // keyconv's table did not take it: an action without a Zv key, or a
        // dead key that libxkbcommon may know by the same name.
        if ((*code >> 8) == ActionDead) {
            if (const auto keysym = keysymNamed(sym))
                return keysymRecord(*keysym);
            return problem(SymbolProblem::DeadKeyWithoutZvKey);
        }
        return problem(isConsoleOnly(*code) ? SymbolProblem::ConsoleOnly : SymbolProblem::NoZvKey);
    }
    if (const auto keysym = keysymNamed(sym))
        return keysymRecord(*keysym);
    return {};
}

} // namespace

ResolvedSymbol ConsoleSymbols::resolve(std::string_view symbol, keyconv::TextDecoder &charset) const
{
    ResolvedSymbol r = keyconv::resolveSymbol(symbol);
    if (r.resolved)
        return r;
    // The letter mark of keyconv's table holds for every symbol.
    const bool letter = symbol.size() > 1 && symbol.front() == '+';
    if (letter)
        symbol.remove_prefix(1);
    r = resolveName(symbol, charset, 0, letter);
    if (letter && r.resolved && !(r.flags & ZKeyboardMap::IsDead))
        r.flags |= ZKeyboardMap::IsLetter;
    return r;
}

} // namespace kmap2zmap
