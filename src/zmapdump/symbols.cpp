// SPDX-License-Identifier: MIT
// --symbols: the names keyconv accepts, from its own tables and resolver.
#include <algorithm>

#include "model/format.h"
#include "symbols/symbollist.h"
#include "symbols/symboltables.h"
#include "zmapdump.h"

namespace zmapdump {

namespace symbols = keyconv::symbols;

namespace {

std::string padded(std::string text, std::size_t width)
{
    // Only pads: a text already as wide as `width` or wider comes back whole, so a long value
    // pushes the later columns right rather than being cut.
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string meaning(const symbols::AcceptedSymbol &s)
{
    // The flags come first, and each later item is joined with ", " only when something is already
    // there, so an empty result means nothing to say.
    std::string text = flagsText(s.value.flags, s.value.special);
    auto add = [&text](const std::string &what) {
        text += (text.empty() ? "" : ", ") + what;
    };
    if (!s.synonym_of.empty())
        add("same as " + std::string(s.synonym_of));
    // Only a record with neither a Zv key code nor a character gets this note.
    if (s.value.zvcode == keyconv::format::NoKey && s.value.unicode == keyconv::format::NoCharacter)
        add("the key does nothing");
    return text;
}

// The bits each modifier word adds as a prefix, from the modifier table.
std::string prefixBits()
{
    std::string text;
    for (std::size_t i = 0; i < symbols::modifier_map_size; ++i) {
        const symbols::modifier_map_t &row = symbols::modifier_map[i];
        // No separator before the first row, and a line break after every fourth row. The break is
        // indented by 20 spaces so the list stays under the description column of the "Also
        // accepted" text; for example, rows 0 to 3 share a line and row 4 starts the next.
        text += i == 0 ? "" : i % 4 == 0 ? ",\n                    " : ", ";
        // Each entry is the modifier word, an underscore, and its Zv modifier bits as eight
        // hexadecimal digits.
        text += std::string(row.symbol) + "_ "
                + formatText("0x%08x", unsigned(keyconv::toZvModifiers(row.modifier)));
    }
    return text;
}

} // namespace

std::string symbolListing()
{
    const std::vector<symbols::AcceptedSymbol> list = symbols::acceptedSymbols();
    // Starts at the header's width (6) and grows to the longest name, so the header and every line
    // align.
    std::size_t width = std::string_view("symbol").size();
    for (const auto &s : list)
        width = std::max(width, s.name.size());
    std::string out = padded("symbol", width) + "  Zv key code  char    meaning\n";
    for (const auto &s : list) {
        std::string line
            = padded(s.name, width) + "  " + formatText("0x%08x", unsigned(s.value.zvcode)) + "   ";
        const std::string what = meaning(s);
        // With no meaning, the character column ends the line unpadded, so no trailing spaces;
        // otherwise it is padded to 6 so the meanings align.
        line += what.empty() ? characterText(s.value.unicode)
                             : padded(characterText(s.value.unicode), 6) + "  " + what;
        out += line + "\n";
    }
    out += "\n"
           "Also accepted:\n"
           "  U+XXXX, u+XXXX    the character with the hexadecimal code XXXX (four\n"
           "                    digits); U+0020 to U+00FF also give that Zv key code\n"
           "  +SYMBOL           the key of SYMBOL, marked as a letter key (a dead key\n"
           "                    drops the mark)\n"
           "  WORD_SYMBOL       SYMBOL with a modifier word in front, in any letter case,\n"
           "                    which adds its bits to the Zv key code (several may\n"
           "                    stand in a row):\n"
           "                    "
           + prefixBits()
           + "\n"
             "  Console_N         N may also be written with leading zeros or a plus sign\n"
             "Any other symbol (a name missing here, or a number such as 65 or 0x41) is\n"
             "refused: keyconv warns and leaves that key out.\n";
    return out;
}

} // namespace zmapdump
