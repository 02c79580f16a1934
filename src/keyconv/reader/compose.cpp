// SPDX-License-Identifier: MIT
// "charset" and "compose" lines, and the decoding of compose operands.
#include "reader/compose.h"

#include "model/format.h"
#include "reader/keymapreader.h"
#include "reader/numbers.h"

namespace keyconv {

namespace {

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
    if (!state.codec.setCharset(name))
        warn(state, "could not parse codec definition");
}

void KeymapReader::composeLine(FileState &state, TokenCursor &tokens)
{
    // compose <first> <second> to <result>, and nothing more.
    std::string_view operands[4], extra;
    bool five = true;
    for (std::string_view &operand : operands)
        five = five && tokens.next(operand);
    if (!five || tokens.next(extra) || operands[2] != "to") {
        warn(state, "non-standard compose line");
        return;
    }
    // A field that stays "no character" drops the rule, also when the
    // operand decoded to that very value.
    constexpr uint16_t Unresolved = format::NoCharacter;
    ZKeyboardMap::Composing rule{Unresolved, Unresolved, Unresolved};
    if (!decodeComposeOperand(operands[0], state.codec, rule.first))
        warn(state, "could not parse first compose symbol");
    if (!decodeComposeOperand(operands[1], state.codec, rule.second))
        warn(state, "could not parse second compose symbol");
    if (!decodeComposeOperand(operands[3], state.codec, rule.result))
        warn(state, "could not parse resulting compose symbol");
    if (rule.first != Unresolved && rule.second != Unresolved && rule.result != Unresolved)
        m_keycompose.push_back(rule);
}

} // namespace keyconv
