// SPDX-License-Identifier: MIT
// --key and --char: what one key does, and how one character is typed.
#include <algorithm>

#include "model/format.h"
#include "platform/textdecoder.h"
#include "symbols/symboltables.h"
#include "zmapdump.h"

namespace zmapdump {

using namespace ZKeyboardMap;
namespace format = keyconv::format;

namespace {

std::string plural(std::size_t n, const char *what) { return std::to_string(n) + " " + what; }

// The mapping table part of an answer: a title and a row per record.
std::string rows(const std::vector<Mapping> &records)
{
    const Columns columns = columnsFor(records);
    std::string out(1, '\n');
    out += mappingTitle(columns);
    out += '\n';
    for (const Mapping &m : records)
        out += mappingLine(m, columns) + "\n";
    return out;
}

// "key 40 plain (dead key), key 40 shift": the records that `pick` chooses,
// or `none` when it chooses none.
template <typename Pick>
std::string keyList(const std::vector<Mapping> &keymap, Pick pick, const char *none)
{
    std::string keys;
    for (const Mapping &m : keymap) {
        if (!pick(m))
            continue;
        if (!keys.empty())
            keys += ", ";
        keys += "key " + std::to_string(m.keycode) + " " + modifierWords(m.modifiers);
        if (m.flags & IsDead)
            keys += " (dead key)";
    }
    return keys.empty() ? none : keys;
}

std::string keysTyping(uint16_t c, const std::vector<Mapping> &keymap)
{
    return keyList(keymap, [c](const Mapping &m) { return m.unicode == c; }, "no key");
}

// The key code of the Compose key, from the symbol table.
uint32_t composeKeyCode()
{
    for (std::size_t i = 0; i < keyconv::symbols::symbol_map_size; ++i)
        if (keyconv::symbols::symbol_map[i].symbol == "Compose")
            return keyconv::symbols::symbol_map[i].zvcode;
    return format::NoKey;
}

std::string composeKeys(const std::vector<Mapping> &keymap)
{
    const uint32_t compose = composeKeyCode();
    const auto is_compose = [compose](const Mapping &m) {
        return (m.zvcode & ~format::ZvAddedBits) == compose;
    };
    return keyList(keymap, is_compose, "none in this map");
}

// The character as the listing shows it, with its code where that is a glyph.
std::string characterName(uint16_t c)
{
    std::string text = characterText(c);
    if (text.starts_with("U+"))
        return text;
    return "'" + text + "' (" + formatText("U+%04X", unsigned(c)) + ")";
}

} // namespace

std::optional<uint16_t> parseKeycode(std::string_view text)
{
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 0xffff)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::optional<uint16_t> parseCharacter(std::string_view text, std::string &why)
{
    uint32_t value = 0;
    if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') {
        const std::string_view digits = text.substr(2);
        if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            })) {
            why = "U+ must be followed by hexadecimal digits";
            return std::nullopt;
        }
        value = static_cast<uint32_t>(std::stoul(std::string(digits), nullptr, 16));
    } else {
        keyconv::TextDecoder utf8;
        if (!utf8.setCharset("UTF-8")) {
            why = "UTF-8 text cannot be decoded here";
            return std::nullopt;
        }
        const std::u16string units = utf8.decode(text);
        if (units.size() == 2 && units[0] >= 0xd800 && units[0] <= 0xdbff)
            value = 0x10000 + ((uint32_t(units[0]) - 0xd800) << 10) + (uint32_t(units[1]) - 0xdc00);
        else if (units.size() == 1 && encodeUtf8(units[0]) == text)
            value = units[0];
        else {
            why = "give one character as UTF-8 text, or U+ and its hexadecimal code";
            return std::nullopt;
        }
    }
    if (value > 0xffff) {
        why = formatText("U+%04X lies beyond U+FFFF: a zmap holds 16-bit characters only",
                         unsigned(value));
        return std::nullopt;
    }
    if (value == format::NoCharacter) {
        why = "U+FFFF stands for no character in a zmap";
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

std::string describeKey(std::string_view file_name, const std::vector<Mapping> &keymap,
                        uint16_t keycode)
{
    std::vector<Mapping> records;
    for (const Mapping &m : keymap)
        if (m.keycode == keycode)
            records.push_back(m);
    std::string out = "key code " + std::to_string(keycode) + " in '" + std::string(file_name)
                      + "': ";
    if (records.empty())
        return out + "no mapping record\n";
    return out + plural(records.size(), "mapping records") + "\n" + rows(records);
}

void CharacterQuery::compose(const Composing &c)
{
    if (c.result != m_character)
        return;
    const auto same
        = [&](const Composing &k) { return k.first == c.first && k.second == c.second; };
    if (std::any_of(m_rules.begin(), m_rules.end(), same))
        return;
    if (m_rules.size() < KeptRules)
        m_rules.push_back(c);
    else
        ++m_more;
}

std::string CharacterQuery::answer(std::string_view file_name,
                                   const std::vector<Mapping> &keymap) const
{
    std::vector<Mapping> typing;
    for (const Mapping &m : keymap)
        if (m.unicode == m_character)
            typing.push_back(m);
    std::string out = characterName(m_character) + " in '" + std::string(file_name) + "': typed by "
        + (typing.empty() ? "no mapping record" : plural(typing.size(), "mapping records"))
        + ", composed by "
        + (m_rules.empty() ? "no compose rule" : plural(m_rules.size() + m_more, "compose rules"))
        + "\n";
    if (!typing.empty())
        out += rows(typing);
    if (m_rules.empty())
        return out;
    out += "\ncompose rules:\n";
    for (const Composing &c : m_rules) {
        out += "  " + composeLine(c) + "\n";
        out += "    first " + characterText(c.first) + ": " + keysTyping(c.first, keymap) + "\n";
        out += "    second " + characterText(c.second) + ": " + keysTyping(c.second, keymap)
               + "\n";
    }
    if (m_more > 0)
        out += "  and " + plural(m_more, "more compose rules") + "\n";
    out += "Compose key: " + composeKeys(keymap) + "\n";
    return out;
}

} // namespace zmapdump
