// SPDX-License-Identifier: MIT
#include "parser/keymapparser.h"

#include "reader/compose.h"
#include "reader/tokenizer.h"
#include "symbols/resolver.h"
#include "writers/headerwriter.h"
#include "writers/zmapwriter.h"

namespace keyconv {

// The reader keeps references to the three tables; it is declared after them, so they are built
// before it binds them and outlive it.
KeymapParser::KeymapParser() : m_reader(m_keymap, m_keycompose, m_warning_count) {}

KeymapParser::~KeymapParser() = default;

// Every call fills the same tables, so a later kmap's entry for a key code and modifier set
// already seen replaces the values of the earlier record instead of adding one.
bool KeymapParser::parseKmap(InputFile &f) { return m_reader.read(f); }

bool KeymapParser::generateZmap(OutputFile &f)
{
    return writeZmap(f, m_keymap.records(), m_keycompose);
}

bool KeymapParser::generateHeader(OutputFile &f)
{
    return writeDefaultKeymapHeader(f, m_keymap.records(), m_keycompose);
}

int32_t KeymapParser::parseWarningCount() const { return m_warning_count; }

bool KeymapParser::parseSymbol(const std::string &str, uint16_t &unicode, uint32_t &zvcode,
                               uint8_t &flags, uint16_t &special)
{
    const ResolvedSymbol r = resolveSymbol(str);
    unicode = r.unicode;
    zvcode = r.zvcode;
    flags = r.flags;
    special = r.special;
    return r.resolved;
}

bool KeymapParser::parseCompose(const std::string &str, TextDecoder &codec, uint16_t &unicode)
{
    return decodeComposeOperand(str, codec, unicode);
}

bool KeymapParser::parseModifier(const std::string &str, uint8_t &modifier)
{
    const std::optional<uint8_t> bits = modifierBits(str);
    // On an unknown name `modifier` keeps whatever the caller put there; only the return value
    // says it failed.
    if (bits)
        modifier = *bits;
    return bits.has_value();
}

void KeymapParser::updateMapping(uint16_t keycode, uint8_t modifiers, uint16_t unicode,
                                 uint32_t zvcode, uint8_t flags, uint16_t special)
{
    // The initializer follows Mapping's field order, so modifiers comes fourth here although it is
    // the second argument.
    m_keymap.update({keycode, unicode, zvcode, modifiers, flags, special});
}

uint32_t KeymapParser::toZvModifiers(uint8_t modifiers) { return keyconv::toZvModifiers(modifiers); }

std::vector<std::string> KeymapParser::tokenize(const std::string &line)
{
    return keyconv::tokenize(line);
}

} // namespace keyconv
