// SPDX-License-Identifier: MIT
// "charset" and "compose" lines, and the decoding of compose operands.
#include "reader/compose.h"

#include <iterator>
#include <utility>

#include "model/format.h"
#include "numbers/numbers.h"
#include "reader/keymapreader.h"

namespace keyconv {

namespace {

// The console's compose table for Latin-1: what "compose as usual" gives,
// and what the console composes with when a keymap defines no rules.
// clang-format off
const ZKeyboardMap::Composing latin1_compose[] = {
    {'`', 'A', 0xc0}, {'`', 'a', 0xe0}, {'\'', 'A', 0xc1}, {'\'', 'a', 0xe1},
    {'^', 'A', 0xc2}, {'^', 'a', 0xe2}, {'~', 'A', 0xc3}, {'~', 'a', 0xe3},
    {'"', 'A', 0xc4}, {'"', 'a', 0xe4}, {'O', 'A', 0xc5}, {'o', 'a', 0xe5},
    {'0', 'A', 0xc5}, {'0', 'a', 0xe5}, {'A', 'A', 0xc5}, {'a', 'a', 0xe5},
    {'A', 'E', 0xc6}, {'a', 'e', 0xe6}, {',', 'C', 0xc7}, {',', 'c', 0xe7},
    {'`', 'E', 0xc8}, {'`', 'e', 0xe8}, {'\'', 'E', 0xc9}, {'\'', 'e', 0xe9},
    {'^', 'E', 0xca}, {'^', 'e', 0xea}, {'"', 'E', 0xcb}, {'"', 'e', 0xeb},
    {'`', 'I', 0xcc}, {'`', 'i', 0xec}, {'\'', 'I', 0xcd}, {'\'', 'i', 0xed},
    {'^', 'I', 0xce}, {'^', 'i', 0xee}, {'"', 'I', 0xcf}, {'"', 'i', 0xef},
    {'-', 'D', 0xd0}, {'-', 'd', 0xf0}, {'~', 'N', 0xd1}, {'~', 'n', 0xf1},
    {'`', 'O', 0xd2}, {'`', 'o', 0xf2}, {'\'', 'O', 0xd3}, {'\'', 'o', 0xf3},
    {'^', 'O', 0xd4}, {'^', 'o', 0xf4}, {'~', 'O', 0xd5}, {'~', 'o', 0xf5},
    {'"', 'O', 0xd6}, {'"', 'o', 0xf6}, {'/', 'O', 0xd8}, {'/', 'o', 0xf8},
    {'`', 'U', 0xd9}, {'`', 'u', 0xf9}, {'\'', 'U', 0xda}, {'\'', 'u', 0xfa},
    {'^', 'U', 0xdb}, {'^', 'u', 0xfb}, {'"', 'U', 0xdc}, {'"', 'u', 0xfc},
    {'\'', 'Y', 0xdd}, {'\'', 'y', 0xfd}, {'T', 'H', 0xde}, {'t', 'h', 0xfe},
    {'s', 's', 0xdf}, {'"', 'y', 0xff}, {'s', 'z', 0xdf}, {'i', 'j', 0xff},
};
// clang-format on
static_assert(std::size(latin1_compose) == 68);

// One byte through the decoder; succeeds when it yields exactly one unit.
bool decodeOne(TextDecoder &codec, char byte, uint16_t &unicode)
{
    const std::u16string text = codec.decode(std::string_view(&byte, 1));
    if (text.size() != 1)
        return false;
    unicode = static_cast<uint16_t>(text.front());
    return true;
}

} // namespace

bool decodeComposeOperand(std::string_view str, TextDecoder &codec, uint16_t &unicode)
{
    if (str == "'\\''") {
        unicode = 0x0027;
        return true;
    }
    if (str.size() == 3 && str.front() == '\'' && str.back() == '\'')
        return decodeOne(codec, str[1], unicode);
    // Unsigned: a "-" makes it no number, and so does anything above a byte.
    const int64_t value = parseDecimal(str, false, 255).value_or(0);
    if (value == 0)
        return false;
    return decodeOne(codec, static_cast<char>(value), unicode);
}

void KeymapReader::charsetLine(FileState &state, TokenCursor &tokens)
{
    std::string_view name, extra;
    if (!tokens.next(name) || tokens.next(extra)) {
        warn(state, "codec doesn't have exactly one argument");
        return;
    }
    if (!codec(state).setCharset(name))
        warn(state, "could not parse codec definition");
}

void KeymapReader::composeLine(FileState &state, TokenCursor &tokens)
{
    // compose <first> <second> to <result>, and nothing more.
    std::string_view operands[4], extra;
    bool five = true;
    for (std::string_view &operand : operands)
        five = five && tokens.next(operand);
    if (m_rules.console && operands[0] == "as" && operands[1] == "usual") {
        composeAsUsual(state, operands, five && tokens.next(extra));
        return;
    }
    if (!five || tokens.next(extra) || operands[2] != "to") {
        warn(state, "non-standard compose line");
        return;
    }
    // A field that stays "no character" drops the rule, also when the
    // operand decoded to that very value.
    constexpr uint16_t Unresolved = format::NoCharacter;
    ZKeyboardMap::Composing rule{Unresolved, Unresolved, Unresolved};
    auto operand = [&](std::string_view text, uint16_t &unicode) {
        return m_rules.console ? consoleComposeOperand(state, text, unicode)
                               : decodeComposeOperand(text, state.codec, unicode);
    };
    if (!operand(operands[0], rule.first))
        warn(state, "could not parse first compose symbol");
    if (!operand(operands[1], rule.second))
        warn(state, "could not parse second compose symbol");
    if (!operand(operands[3], rule.result))
        warn(state, "could not parse resulting compose symbol");
    if (rule.first != Unresolved && rule.second != Unresolved && rule.result != Unresolved)
        m_keycompose.push_back(rule);
}

void KeymapReader::composeAsUsual(FileState &state, const std::string_view (&words)[4], bool extra)
{
    // "compose as usual", or "compose as usual for <charset>" for the one
    // character set the console has a table for.
    const bool bare = words[2].empty();
    const bool latin1 = words[2] == "for" && !words[3].empty() && !extra
                        && (words[3] == "iso-8859-1" || words[3] == "ISO-8859-1");
    if (!bare && !latin1) {
        warn(state, "non-standard compose line");
        return;
    }
    appendLatin1Compose();
}

void KeymapReader::appendLatin1Compose()
{
    if (std::exchange(m_latin1_compose, true))
        return;
    m_keycompose.insert(m_keycompose.end(), std::begin(latin1_compose), std::end(latin1_compose));
}

bool KeymapReader::consoleComposeOperand(FileState &state, std::string_view operand,
                                         uint16_t &unicode)
{
    // A quoted character as keyconv reads it; a byte value in any of the
    // console's number forms, through the character set.
    if (operand.starts_with('\''))
        return decodeComposeOperand(operand, codec(state), unicode);
    if (!operand.empty() && operand.front() >= '0' && operand.front() <= '9') {
        const int64_t value = parseConsoleNumber(operand, false, 255).value_or(0);
        return value != 0 && decodeOne(codec(state), static_cast<char>(value), unicode);
    }
    // U+XXXX: that character, whatever key would type it.
    if (operand.size() > 2 && (operand[0] == 'U' || operand[0] == 'u') && operand[1] == '+') {
        const std::optional<int64_t> value = parseHexDigits(operand.substr(2), format::NoCharacter - 1);
        if (value)
            unicode = static_cast<uint16_t>(*value);
        return value.has_value();
    }
    // A symbol: the character it types.
    const ResolvedSymbol r = m_rules.symbols->resolve(operand, codec(state));
    if (!r.resolved || r.unicode == format::NoCharacter)
        return false;
    unicode = r.unicode;
    return true;
}

} // namespace keyconv
