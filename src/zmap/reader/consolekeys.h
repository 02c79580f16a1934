// SPDX-License-Identifier: MIT
#pragma once
// The keys of a run read the way the console's keymap loader reads them,
// before they become mapping records:
//
// - A line with a single symbol and no modifier words drops every earlier
//   definition of its key and puts the symbol in the first map. When the
//   run is read, the symbol is repeated in every map the run uses that no
//   later line has set for that key; an ASCII letter is repeated by the
//   letter's table (Shift gives the other case, Control and Alt add their
//   key code bits), as keyconv expands a lone letter.
// - The maps a run uses are those its "keymaps" lines name, all lines and
//   included files together; without a keymaps line, those its lines fill.
// - After a keymaps line, a line with several symbols fills the maps in
//   order and leaves the maps it has no symbol for empty.
// - An empty place (VoidSymbol, or an action no Zv key stands for) counts
//   as set: it stays empty, and hides what an earlier line put there.

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "keyboardmap.h"
#include "model/format.h"
#include "model/mappingtable.h"
#include "reader/columns.h"

namespace keyconv {

class ConsoleKeys {
public:
    ConsoleKeys();

    // What a symbol puts into one map of a key: a record, or nothing.
    struct Value {
        bool empty = true;
        uint16_t unicode = 0;
        uint32_t zvcode = 0;
        uint8_t flags = 0;
        uint16_t special = 0;
        // Empty by the keymap's word for nothing (VoidSymbol), not by an
        // action without a Zv key: under alt_is_meta it keeps what is there.
        bool hole = false;
    };

    static constexpr int LastMap = 255;

    // A keymaps line names the maps in `maps` (0 to 255 each), which are in
    // use from then on, besides those named before.
    void nameMaps(const ColumnList &maps);
    // Whether a keymaps line has been read.
    bool mapsNamed() const { return m_named; }
    // The maps that the symbols of a line fill, in order: the named maps,
    // ascending; every map before a keymaps line is read.
    const std::vector<uint8_t> &columns() const { return m_columns; }

    // A line with no symbol: every earlier definition of the key goes.
    void drop(uint16_t keycode);
    // A line with one symbol and no modifier words.
    void setAlone(uint16_t keycode, const Value &value);
    // One map of a key: a line with modifier words, or one column of a line.
    void set(uint16_t keycode, uint8_t map, const Value &value);
    // A column of a line whose symbol is unknown: the map is in use all the same.
    void use(uint8_t map) { m_used.set(map); }

    // True when some map of some key holds a record.
    bool hasRecords() const { return m_records > 0; }
    // Puts the keys into `table` as records, with the single symbols repeated
    // through the maps in use, and sorts it.
    void finish(MappingTable &table) const;

private:
    // One map of one key: never set since the key was last dropped, set
    // empty, or holding a record.
    struct Place {
        enum State : uint8_t { Unset = 0, Empty, Record };
        State state;
        uint8_t flags;
        uint16_t unicode;
        uint16_t special;
        uint32_t zvcode;
    };
    static constexpr std::size_t Keys = format::MaxKeycode + 1;

    Place &place(uint16_t keycode, uint8_t map);
    const Place *find(uint16_t keycode, uint8_t map) const;
    void put(uint16_t keycode, uint8_t map, const Value &value);
    // The first map in use, where a single symbol stands.
    uint8_t firstMap() const;

    std::bitset<LastMap + 1> m_used;
    bool m_named = false;
    std::vector<uint8_t> m_columns;
    // Every key of each map that a line has set, by key code: made when the
    // map is first set, all Unset (a keymap sets a few maps of a few hundred
    // keys; the places are looked at in key and map order at the end).
    std::array<std::unique_ptr<Place[]>, LastMap + 1> m_maps;
    std::vector<uint8_t> m_made; // the maps of m_maps made so far
    uint16_t m_first_key = format::MaxKeycode;
    uint16_t m_last_key = 0;
    std::size_t m_records = 0; // places that hold a record
    // Keys whose last whole-key definition was a single symbol.
    std::bitset<Keys> m_alone;
};

} // namespace keyconv
