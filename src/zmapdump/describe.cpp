// SPDX-License-Identifier: MIT
// The readable listing of a zmap file.
#include <algorithm>
#include <cstdio>

#include "model/format.h"
#include "symbols/symboltables.h"
#include "zmapdump.h"

namespace zmapdump {

using namespace ZKeyboardMap;
namespace symbols = keyconv::symbols;
namespace format = keyconv::format;

namespace {

struct NamedBit {
    uint32_t bit;
    const char *name;
};

constexpr NamedBit ZvBits[] = {
    {format::ZvShift, "shift"}, {format::ZvControl, "control"}, {format::ZvAlt, "alt"},
    {format::ZvMeta, "meta"},   {format::ZvKeypad, "keypad"},
};

// Display columns of UTF-8 text, taking every character as one column.
std::size_t columns(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return n;
}

void appendPadded(std::string &line, std::string_view text, std::size_t width)
{
    line += text;
    if (const std::size_t n = columns(text); n < width)
        line.append(width - n, ' ');
}

// Characters that show as a glyph of their own. Controls, blanks, invisible
// format characters, combining accents, surrogates, private use and
// non-characters would be unreadable or misleading on their own.
bool isVisible(uint16_t u)
{
    if (u <= 0x20 || (u >= 0x7f && u <= 0xa0) || u == 0xad)
        return false;
    if (u >= 0x0300 && u <= 0x036f)
        return false;
    if ((u >= 0x2000 && u <= 0x200f) || (u >= 0x2028 && u <= 0x202f)
        || (u >= 0x205f && u <= 0x206f) || u == 0x3000 || u == 0xfeff)
        return false;
    if (u >= 0xd800 && u <= 0xf8ff)
        return false;
    return u < 0xfff0;
}

} // namespace

std::string encodeUtf8(uint16_t u)
{
    std::string s;
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xc0 | (u >> 6));
        s += static_cast<char>(0x80 | (u & 0x3f));
    } else {
        s += static_cast<char>(0xe0 | (u >> 12));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (u & 0x3f));
    }
    return s;
}

namespace {

// Every name of the symbol table for `code`, in table order, joined by "/".
// Letters have no rows; they are named by the letter, as keymaps write them:
// capitals from the letter rule, small letters from the U+0061 form.
std::string symbolNames(uint32_t code)
{
    std::string names;
    for (std::size_t i = 0; i < symbols::symbol_map_size; ++i) {
        if (symbols::symbol_map[i].zvcode != code)
            continue;
        if (!names.empty())
            names += '/';
        names += symbols::symbol_map[i].symbol;
    }
    if (names.empty() && ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')))
        names += static_cast<char>(code);
    return names;
}

std::string systemText(uint16_t special)
{
    if (special >= SystemConsoleFirst && special <= SystemConsoleLast)
        return "console " + std::to_string(special - SystemConsoleFirst + 1);
    switch (special) {
    case SystemConsolePrevious:
        return "previous console";
    case SystemConsoleNext:
        return "next console";
    case SystemReboot:
        return "reboot";
    case SystemZap:
        return "zap";
    default:
        return formatText("0x%04x", unsigned(special));
    }
}

} // namespace

std::string modifierWords(uint32_t modifiers)
{
    std::string words;
    uint32_t named = 0;
    for (std::size_t i = 0; i < symbols::modifier_map_size; ++i) {
        const uint32_t bit = symbols::modifier_map[i].modifier;
        // "plain" has no bit and "meta" repeats the bit of "alt".
        if (bit == 0 || (named & bit) || !(modifiers & bit))
            continue;
        named |= bit;
        if (!words.empty())
            words += '+';
        words += symbols::modifier_map[i].symbol;
    }
    if (const uint32_t rest = modifiers & ~named) {
        if (!words.empty())
            words += '+';
        words += formatText("0x%x", unsigned(rest));
    }
    return words.empty() ? std::string(symbols::modifier_map[0].symbol) : words;
}

std::string characterText(uint16_t unicode)
{
    if (unicode == format::NoCharacter)
        return "none";
    if (isVisible(unicode))
        return encodeUtf8(unicode);
    return formatText("U+%04X", unsigned(unicode));
}

std::string zvcodeText(uint32_t zvcode)
{
    std::string text = formatText("0x%08x", unsigned(zvcode));
    const uint32_t key = zvcode & ~format::ZvModifierMask;
    std::string names;
    if ((key & ~format::ZvKeypad) == format::NoKey)
        names = "no key";
    else
        names = symbolNames(key);
    // Keypad rows carry the keypad bit; other codes may have it added.
    if (names.empty() && (key & format::ZvKeypad))
        names = symbolNames(key & ~format::ZvKeypad);
    if (!names.empty())
        text += ' ' + names;
    std::string bits;
    for (const NamedBit &b : ZvBits) {
        if (!(zvcode & b.bit))
            continue;
        if (!bits.empty())
            bits += '+';
        bits += b.name;
    }
    if (!bits.empty())
        text += " (" + bits + ")";
    return text;
}

std::string flagsText(uint8_t flags, uint16_t special)
{
    std::string text;
    auto add = [&text](const std::string &words) {
        if (!text.empty())
            text += ", ";
        text += words;
    };
    if (flags & IsLetter)
        add("letter");
    if (flags & IsDead)
        add("dead key");
    if (flags & IsModifier)
        add("modifier "
            + (special ? modifierWords(special) : formatText("0x%04x", unsigned(special))));
    if (flags & IsSystem)
        add("system " + systemText(special));
    if (const unsigned unknown = flags & ~unsigned(format::KnownFlags))
        add(formatText("flags 0x%02x", unsigned(unknown)));
    if (special && !(flags & (IsModifier | IsSystem)))
        add(formatText("special 0x%04x", unsigned(special)));
    return text;
}

namespace {

// One line of the mapping listing; the column titles use it too.
std::string mappingRow(std::string_view keycode, std::string_view modifiers,
                       std::string_view character, std::string_view zvcode,
                       std::string_view flags, const Columns &columns)
{
    std::string line(keycode.size() < 7 ? 7 - keycode.size() : 0, ' ');
    line += keycode;
    line += "  ";
    appendPadded(line, modifiers, columns.modifiers);
    line += "  ";
    appendPadded(line, character, 6);
    line += "  ";
    if (flags.empty()) {
        line += zvcode;
    } else {
        appendPadded(line, zvcode, columns.zvcode);
        line += "  ";
        line += flags;
    }
    return line;
}

} // namespace

void Columns::fit(const Mapping &m)
{
    modifiers = std::max(modifiers, columns(modifierWords(m.modifiers)));
    // The Zv key code column is padded only where flags follow it.
    if (!flagsText(m.flags, m.special).empty())
        zvcode = std::max(zvcode, columns(zvcodeText(m.zvcode)));
}

Columns columnsFor(const std::vector<Mapping> &keymap)
{
    Columns c;
    for (const Mapping &m : keymap)
        c.fit(m);
    return c;
}

std::string mappingTitle(const Columns &columns)
{
    return mappingRow("keycode", "modifiers", "char", "Zv key code", "flags", columns);
}

std::string mappingLine(const Mapping &m, const Columns &columns)
{
    return mappingRow(std::to_string(m.keycode), modifierWords(m.modifiers),
                      characterText(m.unicode), zvcodeText(m.zvcode),
                      flagsText(m.flags, m.special), columns);
}

std::string composeLine(const Composing &c)
{
    return characterText(c.first) + " + " + characterText(c.second) + " -> "
           + characterText(c.result);
}

std::string describeMappings(std::string_view file_name, const std::vector<Mapping> &keymap,
                             uint32_t compose_count)
{
    std::string out = "zmap '";
    out += file_name;
    out += "': " + std::to_string(keymap.size()) + " mapping records, "
           + std::to_string(compose_count) + " compose rules\n";
    const Columns columns = columnsFor(keymap);
    if (!keymap.empty())
        out += '\n' + mappingTitle(columns) + '\n';
    for (std::size_t i = 0; i < keymap.size(); ++i) {
        if (i > 0 && keymap[i].keycode != keymap[i - 1].keycode)
            out += '\n';
        out += mappingLine(keymap[i], columns);
        out += '\n';
    }
    if (compose_count > 0)
        out += "\ncompose rules:\n";
    return out;
}

std::string composeListLine(const Composing &c) { return "  " + composeLine(c) + '\n'; }

std::string describe(const Zmap &zmap, std::string_view file_name)
{
    std::string out = describeMappings(file_name, zmap.keymap,
                                       static_cast<uint32_t>(zmap.keycompose.size()));
    for (const Composing &c : zmap.keycompose)
        out += composeListLine(c);
    return out;
}

} // namespace zmapdump
