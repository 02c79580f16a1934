/*
 * Exposes KeymapParser's private tokenizer, its symbol, modifier and compose parsers, its mapping
 * update and sort, and its keymap and compose tables to tests through static forwarding functions.
 * Each call takes a parser by reference and works on that parser's own state, so calls on one
 * instance see each other's effects. addCompose appends straight to the compose table, and
 * captureWarnings replaces the parser's warning log.
 */
#pragma once
// Test-only access to KeymapParser's private operations and tables.

#include <string>
#include <vector>

#include "parser/keymapparser.h"

namespace keyconv {

// Every member is static and keeps no state of its own; it only forwards to the given parser.
class KeymapParserTestAccess {
public:
    static std::vector<std::string> tokenize(const std::string &line)
    {
        return KeymapParser::tokenize(line);
    }
    static uint32_t toZvModifiers(uint8_t modifiers) { return KeymapParser::toZvModifiers(modifiers); }

    static bool parseSymbol(KeymapParser &p, const std::string &str, uint16_t &unicode,
                            uint32_t &zvcode, uint8_t &flags, uint16_t &special)
    {
        return p.parseSymbol(str, unicode, zvcode, flags, special);
    }
    static bool parseModifier(KeymapParser &p, const std::string &str, uint8_t &modifier)
    {
        return p.parseModifier(str, modifier);
    }
    static bool parseCompose(KeymapParser &p, const std::string &str, TextDecoder &codec,
                             uint16_t &unicode)
    {
        return p.parseCompose(str, codec, unicode);
    }
    static void updateMapping(KeymapParser &p, uint16_t keycode, uint8_t modifiers,
                              uint16_t unicode, uint32_t zvcode, uint8_t flags, uint16_t special)
    {
        p.updateMapping(keycode, modifiers, unicode, zvcode, flags, special);
    }
    static void addCompose(KeymapParser &p, const ZKeyboardMap::Composing &c)
    {
        p.m_keycompose.push_back(c);
    }
    static void sortKeymap(KeymapParser &p) { p.sortKeymap(); }
    // The returned reference points into the parser and is valid only while that parser lives.
    static const std::vector<ZKeyboardMap::Mapping> &keymap(const KeymapParser &p)
    {
        return p.m_keymap;
    }
    static const std::vector<ZKeyboardMap::Composing> &keycompose(const KeymapParser &p)
    {
        return p.m_keycompose;
    }
    // Sends the parser's warning lines into `lines` instead of standard error.
    static void captureWarnings(KeymapParser &p, std::vector<std::string> &lines)
    {
        // The lambda holds `lines` by reference, so that vector must outlive every warning the
        // parser logs through it.
        p.m_log = WarningLog([&lines](std::string_view line) { lines.emplace_back(line); });
    }
};

} // namespace keyconv
