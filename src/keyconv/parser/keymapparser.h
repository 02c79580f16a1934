// SPDX-License-Identifier: MIT
#pragma once
// The converter's one class: it owns the keymap model of a run (mapping
// table, compose table, warning count), has the reader fill it from keymap
// sources and the writers put it out in either output form.

#include <cstdint>
#include <string>
#include <vector>

#include "keyboardmap.h"
#include "model/mappingtable.h"
#include "platform/file.h"
#include "platform/textdecoder.h"
#include "reader/keymapreader.h"

namespace keyconv {

class KeymapParser {
public:
    KeymapParser();
    ~KeymapParser();
    KeymapParser(const KeymapParser &) = delete;
    KeymapParser &operator=(const KeymapParser &) = delete;

    bool parseKmap(InputFile &f);
    bool generateZmap(OutputFile &f);
    bool generateHeader(OutputFile &f);
    int32_t parseWarningCount() const;

private:
    // The steps of reading, each a thin door to the unit that does the work;
    // the reader calls those units directly.
    bool parseSymbol(const std::string &str, uint16_t &unicode, uint32_t &zvcode, uint8_t &flags,
                     uint16_t &special);
    bool parseCompose(const std::string &str, TextDecoder &codec, uint16_t &unicode);
    bool parseModifier(const std::string &str, uint8_t &modifier);
    void updateMapping(uint16_t keycode, uint8_t modifiers, uint16_t unicode, uint32_t zvcode,
                       uint8_t flags, uint16_t special);
    static uint32_t toZvModifiers(uint8_t modifiers);
    static std::vector<std::string> tokenize(const std::string &line);

    MappingTable m_keymap;
    std::vector<ZKeyboardMap::Composing> m_keycompose;
    int32_t m_warning_count = 0;
    // Fills the three tables above; lives as long as they do.
    KeymapReader m_reader;
};

} // namespace keyconv
