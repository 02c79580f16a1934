// SPDX-License-Identifier: MIT
#pragma once
// Shared by the reader tests: reads keymap source files through one parser
// and keeps the warning lines it gives, instead of sending them to standard
// error.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/format.h"
#include "model/mappingtable.h"
#include "reader/keymapreader.h"
#include "support/run.h"

namespace readertest {

// The line that a warning on `line` of the file opened as `file` gives.
inline std::string warningLine(const std::string &file, int line, const std::string &message)
{
    return "Warning: keymap file '" + file + "', line " + std::to_string(line) + ": " + message;
}

// The warning lines for `file` from entries "<line>:<message>", each line
// number moved by `offset`.
inline std::vector<std::string> warningLines(const std::string &file,
                                             const std::vector<std::string> &entries, int offset = 0)
{
    std::vector<std::string> lines;
    for (const auto &entry : entries) {
        const auto colon = entry.find(':');
        lines.push_back(
            warningLine(file, std::stoi(entry.substr(0, colon)) + offset, entry.substr(colon + 1)));
    }
    return lines;
}

// One reader for a run, with its warnings captured; keyconv's rules unless
// others are given.
class Reader {
public:
    explicit Reader(keyconv::ReaderRules rules = {})
        : m_reader(std::make_unique<keyconv::KeymapReader>(
            m_keymap, m_keycompose, m_count,
            keyconv::WarningLog([this](std::string_view line) { m_warnings.emplace_back(line); }),
            std::move(rules)))
    {
    }
    // The reader's log refers to m_warnings.
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Reads the file `name` as a command-line input; false also when it does
    // not open (which fails the test).
    bool read(const std::string &name)
    {
        keyconv::InputFile f(name);
        if (!f.open()) {
            ADD_FAILURE() << "cannot open " << name;
            return false;
        }
        return m_reader->read(f);
    }

    keyconv::KeymapReader &reader() { return *m_reader; }
    const std::vector<std::string> &warnings() const { return m_warnings; }
    int32_t warningCount() const { return m_count; }
    const std::vector<ZKeyboardMap::Mapping> &keymap() const { return m_keymap.records(); }
    const std::vector<ZKeyboardMap::Composing> &keycompose() const { return m_keycompose; }
    // The record of (keycode, modifiers), or null.
    const ZKeyboardMap::Mapping *find(uint16_t keycode, uint8_t modifiers) const
    {
        for (const auto &m : keymap())
            if (m.keycode == keycode && m.modifiers == modifiers)
                return &m;
        return nullptr;
    }
    // The key codes that hold records, in table order, each once.
    std::vector<int> keycodes() const
    {
        std::vector<int> keys;
        for (const auto &m : keymap())
            if (keys.empty() || keys.back() != m.keycode)
                keys.push_back(m.keycode);
        return keys;
    }
    // The modifier sets that hold a record for `keycode`, in table order.
    std::vector<int> setsOf(uint16_t keycode) const
    {
        std::vector<int> sets;
        for (const auto &m : keymap())
            if (m.keycode == keycode)
                sets.push_back(m.modifiers);
        return sets;
    }

private:
    keyconv::MappingTable m_keymap;
    std::vector<ZKeyboardMap::Composing> m_keycompose;
    int32_t m_count = 0;
    std::vector<std::string> m_warnings;
    std::unique_ptr<keyconv::KeymapReader> m_reader;
};

} // namespace readertest
