// SPDX-License-Identifier: MIT
#include "reader/consolekeys.h"

#include "model/format.h"
#include "reader/letters.h"

namespace keyconv {

ConsoleKeys::ConsoleKeys()
{
    // Until a keymaps line is read, a line's symbols fill maps 0 to 255 in order.
    for (int map = 0; map <= LastMap; ++map)
        m_columns.push_back(static_cast<uint8_t>(map));
}

void ConsoleKeys::nameMaps(const ColumnList &maps)
{
    m_named = true;
    // m_used also holds maps that earlier lines set or used, so the rebuilt columns are the union
    // of those and every map named so far, ascending and each once.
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
    // Map 0 when no map is in use yet.
    return 0;
}

ConsoleKeys::Place &ConsoleKeys::place(uint16_t keycode, uint8_t map)
{
    std::unique_ptr<Place[]> &keys = m_maps[map];
    // A map's places are made on first use and value-initialised, so every state starts Unset;
    // m_made lets drop visit only the maps that exist.
    if (!keys) {
        m_made.push_back(map);
        keys = std::make_unique<Place[]>(Keys);
    }
    // This is the key range that finish walks; before any place is made it is MaxKeycode..0, which
    // walks nothing.
    if (keycode < m_first_key)
        m_first_key = keycode;
    if (keycode > m_last_key)
        m_last_key = keycode;
    return keys[keycode];
}

const ConsoleKeys::Place *ConsoleKeys::find(uint16_t keycode, uint8_t map) const
{
    const std::unique_ptr<Place[]> &keys = m_maps[map];
    if (!keys || keys[keycode].state == Place::Unset)
        return nullptr;
    return &keys[keycode];
}

void ConsoleKeys::put(uint16_t keycode, uint8_t map, const Value &value)
{
    Place &p = place(keycode, map);
    // Taking back the old record first keeps m_records at one per place that holds a record.
    if (p.state == Place::Record)
        --m_records;
    if (value.empty) {
        p = Place{Place::Empty, 0, 0, 0, 0};
        return;
    }
    p = Place{Place::Record, value.flags, value.unicode, value.special, value.zvcode};
    ++m_records;
}

void ConsoleKeys::drop(uint16_t keycode)
{
    for (const uint8_t map : m_made) {
        Place &p = m_maps[map][keycode];
        if (p.state == Place::Record)
            --m_records;
        // The place becomes Unset, not Empty, so it is open again to the single symbol's
        // repetition in finish.
        p.state = Place::Unset;
    }
    m_alone.reset(keycode);
}

void ConsoleKeys::setAlone(uint16_t keycode, const Value &value)
{
    // Every earlier definition of the key goes.
    drop(keycode);
    m_alone.set(keycode);
    // Before any keymaps line, the single symbol stands in map 0.
    const uint8_t map = m_named ? firstMap() : 0;
    m_used.set(map);
    put(keycode, map, value);
}

void ConsoleKeys::set(uint16_t keycode, uint8_t map, const Value &value)
{
    m_used.set(map);
    put(keycode, map, value);
}

void ConsoleKeys::finish(MappingTable &table) const
{
    // Only maps that a line set hold places.
    std::vector<uint8_t> maps;
    for (int map = 0; map <= LastMap; ++map) {
        if (m_used.test(static_cast<std::size_t>(map)))
            maps.push_back(static_cast<uint8_t>(map));
    }
    const uint8_t first = firstMap();
    // Key code, then map: the table's order, so that it needs no sort.
    for (uint32_t key = m_first_key; key <= m_last_key; ++key) {
        const auto keycode = static_cast<uint16_t>(key);
        const bool alone = m_alone.test(key);
        Value single;
        if (alone) {
            // Only a record in the first map is repeated; an empty single symbol repeats nothing.
            if (const Place *p = find(keycode, first); p && p->state == Place::Record)
                single = {false, p->unicode, p->zvcode, p->flags, p->special};
        }
        const bool letter = !single.empty && isAsciiLetter(single.unicode);
        for (const uint8_t set : maps) {
            const Place *p = find(keycode, set);
            // A map that a later line set keeps what it was given; the
            // plain map always takes the single symbol's row.
            if (alone && (set == 0 || !p)) {
                if (single.empty)
                    continue;
                Value v = single;
                if (letter) {
                    // The letter row is the map number modulo 16: map 17 takes row 1, as map 1
                    // does.
                    const unsigned row = set % 16;
                    const LetterRow r = letterRow(single.unicode, single.zvcode, row);
                    v.unicode = r.unicode;
                    v.zvcode = r.zvcode;
                    v.special = 0;
                    // Shift and AltGr alone keep a letter: Caps Lock works on it.
                    if (row < ZKeyboardMap::ModControl)
                        v.flags |= ZKeyboardMap::IsLetter;
                }
                table.update({keycode, v.unicode, v.zvcode, set, v.flags, v.special});
                continue;
            }
            if (p && p->state == Place::Record)
                table.update({keycode, p->unicode, p->zvcode, set, p->flags, p->special});
        }
    }
    table.sort();
}

} // namespace keyconv
