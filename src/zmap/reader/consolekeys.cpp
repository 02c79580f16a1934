// SPDX-License-Identifier: MIT
#include "reader/consolekeys.h"

#include "model/format.h"
#include "reader/letters.h"

namespace keyconv {

ConsoleKeys::ConsoleKeys()
{
    for (int map = 0; map <= LastMap; ++map)
        m_columns.push_back(static_cast<uint8_t>(map));
}

void ConsoleKeys::nameMaps(const ColumnList &maps)
{
    m_named = true;
    maps.forEachColumn([this](int map) { m_used.set(static_cast<std::size_t>(map)); });
    m_columns.clear();
    for (int map = 0; map <= LastMap; ++map) {
        if (m_used.test(static_cast<std::size_t>(map)))
            m_columns.push_back(static_cast<uint8_t>(map));
    }
}

uint8_t ConsoleKeys::firstMap() const
{
    for (int map = 0; map <= LastMap; ++map) {
        if (m_used.test(static_cast<std::size_t>(map)))
            return static_cast<uint8_t>(map);
    }
    return 0;
}

void ConsoleKeys::put(uint32_t at, const Value &value)
{
    auto [it, inserted] = m_places.try_emplace(at, value);
    if (!inserted) {
        if (!it->second.empty)
            --m_records;
        it->second = value;
    }
    if (!value.empty)
        ++m_records;
}

void ConsoleKeys::setAlone(uint16_t keycode, const Value &value)
{
    // Every earlier definition of the key goes.
    const auto begin = m_places.lower_bound(place(keycode, 0));
    const auto end = m_places.lower_bound(place(keycode + 1, 0));
    for (auto it = begin; it != end; ++it) {
        if (!it->second.empty)
            --m_records;
    }
    m_places.erase(begin, end);
    if (m_alone.size() <= keycode)
        m_alone.resize(std::size_t(keycode) + 1);
    m_alone[keycode] = true;
    const uint8_t map = m_named ? firstMap() : 0;
    m_used.set(map);
    put(place(keycode, map), value);
}

void ConsoleKeys::set(uint16_t keycode, uint8_t map, const Value &value)
{
    m_used.set(map);
    put(place(keycode, map), value);
}

void ConsoleKeys::finish(MappingTable &table) const
{
    std::map<uint32_t, Value> places = m_places;
    const uint8_t first = firstMap();
    for (std::size_t keycode = 0; keycode < m_alone.size(); ++keycode) {
        if (!m_alone[keycode])
            continue;
        const auto key = static_cast<uint16_t>(keycode);
        const auto found = m_places.find(place(key, first));
        const Value value = found == m_places.end() ? Value{} : found->second;
        const bool letter = !value.empty && isAsciiLetter(value.unicode);
        for (int map = 0; map <= LastMap; ++map) {
            if (!m_used.test(static_cast<std::size_t>(map)))
                continue;
            const auto set = static_cast<uint8_t>(map);
            // A map that a later line set keeps what it was given; the
            // plain map always takes the letter's row.
            if (map > 0 && m_places.count(place(key, set)))
                continue;
            Value v = value;
            if (letter) {
                const unsigned row = set % 16;
                const LetterRow r = letterRow(value.unicode, value.zvcode, row);
                v.unicode = r.unicode;
                v.zvcode = r.zvcode;
                v.special = 0;
                // Shift and AltGr alone keep a letter: Caps Lock works on it.
                if (row < ZKeyboardMap::ModControl)
                    v.flags |= ZKeyboardMap::IsLetter;
            }
            places[place(key, set)] = v;
        }
    }
    for (const auto &[at, v] : places) {
        if (v.empty)
            continue;
        const auto keycode = static_cast<uint16_t>(at >> 8);
        const auto set = static_cast<uint8_t>(at & 0xff);
        table.update({keycode, v.unicode, v.zvcode, set, v.flags, v.special});
    }
    table.sort();
}

} // namespace keyconv
