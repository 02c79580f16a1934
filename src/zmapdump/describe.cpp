// SPDX-License-Identifier: MIT
// The readable listing of a zmap file. A listing of the largest mapping
// table runs to tens of megabytes, so it is written a piece at a time, and
// every line is made once, by appending its fields to the piece: the names
// of the key codes and the words of the modifier sets are looked up in
// tables made once from keyconv's own.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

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

// `digits` hexadecimal digits of `value`, in the letter case given.
void appendHex(std::string &out, uint32_t value, int digits, bool upper = false)
{
    const char *const set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char text[8];
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = set[value & 0xf];
        value >>= 4;
    }
    out.append(text, static_cast<std::size_t>(digits));
}

void appendDecimal(std::string &out, unsigned value)
{
    char text[10];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

// Every name of the symbol table for each key code, in table order, joined
// by "/". Letters have no rows; they are named by the letter, as keymaps
// write them: capitals from the letter rule, small letters from the U+0061
// form.
class SymbolNames {
public:
    SymbolNames()
    {
        std::vector<std::pair<uint32_t, std::string>> names;
        for (std::size_t i = 0; i < symbols::symbol_map_size; ++i) {
            const symbols::symbol_map_t &row = symbols::symbol_map[i];
            auto at = std::find_if(names.begin(), names.end(),
                                   [&](const auto &n) { return n.first == row.zvcode; });
            if (at == names.end())
                names.emplace_back(row.zvcode, std::string(row.symbol));
            else
                at->second.append("/").append(row.symbol);
        }
        for (uint32_t letter = 'A'; letter <= 'z'; ++letter) {
            if (letter <= 'Z' || letter >= 'a')
                names.emplace_back(letter, std::string(1, static_cast<char>(letter)));
        }
        std::sort(names.begin(), names.end());
        for (auto &[code, name] : names) {
            m_codes.push_back(code);
            m_names.push_back(std::move(name));
        }
    }
    std::string_view find(uint32_t code) const
    {
        const auto at = std::lower_bound(m_codes.begin(), m_codes.end(), code);
        return at != m_codes.end() && *at == code
                   ? std::string_view(m_names[static_cast<std::size_t>(at - m_codes.begin())])
                   : std::string_view();
    }

private:
    std::vector<uint32_t> m_codes; // ascending
    std::vector<std::string> m_names;
};

const SymbolNames &symbolNames()
{
    static const SymbolNames names;
    return names;
}

// The names shown for a key code: "no key", the names of the key, or of the
// key without its keypad bit, which keypad rows carry and other codes may
// have added.
std::string_view keyNames(uint32_t zvcode)
{
    const uint32_t key = zvcode & ~format::ZvModifierMask;
    if ((key & ~format::ZvKeypad) == format::NoKey)
        return "no key";
    std::string_view names = symbolNames().find(key);
    if (names.empty() && (key & format::ZvKeypad))
        names = symbolNames().find(key & ~format::ZvKeypad);
    return names;
}

// " (shift+keypad)" for the bits added to a key code, "" for none.
std::size_t appendBits(std::string *out, uint32_t zvcode)
{
    std::size_t size = 0;
    bool first = true;
    for (const NamedBit &b : ZvBits) {
        if (!(zvcode & b.bit))
            continue;
        const std::string_view name = b.name;
        size += name.size() + 1;
        if (out) {
            *out += first ? " (" : "+";
            *out += name;
        }
        first = false;
    }
    if (first)
        return 0;
    if (out)
        *out += ')';
    return size + 2;
}

std::string makeModifierWords(uint32_t modifiers)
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

// The words of each of the 256 modifier sets a record can name.
const std::array<std::string, format::ModifierSets> &modifierWordTable()
{
    static const std::array<std::string, format::ModifierSets> table = [] {
        std::array<std::string, format::ModifierSets> words;
        for (uint32_t set = 0; set < format::ModifierSets; ++set)
            words[set] = makeModifierWords(set);
        return words;
    }();
    return table;
}

std::string_view modifierWordsOf(uint8_t modifiers) { return modifierWordTable()[modifiers]; }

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

void appendUtf8(std::string &s, uint16_t u)
{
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
}

// The character as the listing shows it; the result counts its columns.
std::size_t appendCharacter(std::string &out, uint16_t unicode)
{
    if (unicode == format::NoCharacter) {
        out += "none";
        return 4;
    }
    if (isVisible(unicode)) {
        appendUtf8(out, unicode);
        return 1;
    }
    out += "U+";
    appendHex(out, unicode, 4, true);
    return 6;
}

void appendSystem(std::string &text, uint16_t special)
{
    if (special >= SystemConsoleFirst && special <= SystemConsoleLast) {
        text += "console ";
        appendDecimal(text, special - SystemConsoleFirst + 1u);
        return;
    }
    switch (special) {
    case SystemConsolePrevious:
        text += "previous console";
        break;
    case SystemConsoleNext:
        text += "next console";
        break;
    case SystemReboot:
        text += "reboot";
        break;
    case SystemZap:
        text += "zap";
        break;
    default:
        text += formatText("0x%04x", unsigned(special));
    }
}

void appendFlags(std::string &text, uint8_t flags, uint16_t special)
{
    bool first = true;
    auto add = [&](std::string_view words) {
        if (!first)
            text += ", ";
        text += words;
        first = false;
    };
    if (flags & IsLetter)
        add("letter");
    if (flags & IsDead)
        add("dead key");
    if (flags & IsModifier) {
        add("modifier ");
        if (special == 0)
            text += "0x0000";
        else if (special < format::ModifierSets)
            text += modifierWordsOf(static_cast<uint8_t>(special));
        else
            text += makeModifierWords(special);
    }
    if (flags & IsSystem) {
        add("system ");
        appendSystem(text, special);
    }
    if (const unsigned unknown = flags & ~unsigned(format::KnownFlags))
        add(formatText("flags 0x%02x", unsigned(unknown)));
    if (special && !(flags & (IsModifier | IsSystem)))
        add(formatText("special 0x%04x", unsigned(special)));
}

bool hasFlagsText(const Mapping &m) { return m.flags != 0 || m.special != 0; }

// The Zv key code column: the code, its names and its added bits.
void appendZvcode(std::string &out, uint32_t zvcode)
{
    out += "0x";
    appendHex(out, zvcode, 8);
    if (const std::string_view names = keyNames(zvcode); !names.empty()) {
        out += ' ';
        out += names;
    }
    appendBits(&out, zvcode);
}

std::size_t zvcodeColumns(uint32_t zvcode)
{
    const std::string_view names = keyNames(zvcode);
    return 10 + (names.empty() ? 0 : names.size() + 1) + appendBits(nullptr, zvcode);
}

void appendSpaces(std::string &out, std::size_t used, std::size_t width)
{
    if (used < width)
        out.append(width - used, ' ');
}

// One mapping line, without its line end.
void appendMappingLine(std::string &line, const Mapping &m, const Columns &columns)
{
    const std::size_t start = line.size();
    appendDecimal(line, m.keycode);
    // Right-aligned in seven columns.
    if (const std::size_t digits = line.size() - start; digits < 7)
        line.insert(start, 7 - digits, ' ');
    line += "  ";
    const std::string_view words = modifierWordsOf(m.modifiers);
    line += words;
    appendSpaces(line, words.size(), columns.modifiers);
    line += "  ";
    appendSpaces(line, appendCharacter(line, m.unicode), 6);
    line += "  ";
    if (!hasFlagsText(m)) {
        appendZvcode(line, m.zvcode);
        return;
    }
    const std::size_t zvcode_start = line.size();
    appendZvcode(line, m.zvcode);
    appendSpaces(line, line.size() - zvcode_start, columns.zvcode);
    line += "  ";
    appendFlags(line, m.flags, m.special);
}

// One line of the mapping listing from its fields; the column titles use it.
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

// Text gathered into pieces of about this size before it is written.
constexpr std::size_t PieceSize = std::size_t(64) * 1024;

} // namespace

std::string encodeUtf8(uint16_t u)
{
    std::string s;
    appendUtf8(s, u);
    return s;
}

bool isVisibleCharacter(uint16_t unicode) { return isVisible(unicode); }

std::string symbolNamesOf(uint32_t key) { return std::string(symbolNames().find(key)); }

std::string modifierWords(uint32_t modifiers)
{
    if (modifiers < format::ModifierSets)
        return std::string(modifierWordsOf(static_cast<uint8_t>(modifiers)));
    return makeModifierWords(modifiers);
}

std::string characterText(uint16_t unicode)
{
    std::string text;
    appendCharacter(text, unicode);
    return text;
}

std::string zvcodeText(uint32_t zvcode)
{
    std::string text;
    appendZvcode(text, zvcode);
    return text;
}

std::string flagsText(uint8_t flags, uint16_t special)
{
    std::string text;
    appendFlags(text, flags, special);
    return text;
}

void Columns::fit(const Mapping &m)
{
    modifiers = std::max(modifiers, modifierWordsOf(m.modifiers).size());
    // The Zv key code column is padded only where flags follow it.
    if (hasFlagsText(m))
        zvcode = std::max(zvcode, zvcodeColumns(m.zvcode));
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
    std::string line;
    appendMappingLine(line, m, columns);
    return line;
}

std::string composeLine(const Composing &c)
{
    std::string line;
    appendCharacter(line, c.first);
    line += " + ";
    appendCharacter(line, c.second);
    line += " -> ";
    appendCharacter(line, c.result);
    return line;
}

bool writeListing(keyconv::ByteDevice &out, std::string_view file_name,
                  const std::vector<Mapping> &keymap, uint32_t compose_count)
{
    std::string piece = "zmap '";
    piece += file_name;
    piece += "': " + std::to_string(keymap.size()) + " mapping records, "
             + std::to_string(compose_count) + " compose rules\n";
    const Columns columns = columnsFor(keymap);
    if (!keymap.empty())
        piece += '\n' + mappingTitle(columns) + '\n';
    piece.reserve(PieceSize + 1024);
    for (std::size_t i = 0; i < keymap.size(); ++i) {
        if (i > 0 && keymap[i].keycode != keymap[i - 1].keycode)
            piece += '\n';
        appendMappingLine(piece, keymap[i], columns);
        piece += '\n';
        if (piece.size() >= PieceSize) {
            if (!out.writeBytes(piece))
                return false;
            piece.clear();
        }
    }
    if (compose_count > 0)
        piece += "\ncompose rules:\n";
    return out.writeBytes(piece);
}

std::string describeMappings(std::string_view file_name, const std::vector<Mapping> &keymap,
                             uint32_t compose_count)
{
    keyconv::MemoryDevice text;
    writeListing(text, file_name, keymap, compose_count);
    return text.bytes();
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
