#pragma once
// The mapping table of a run: at most one record for each key code and
// modifier set. A record is inserted at the end or replaces the values of
// the record it matches in place; sort() puts the table into key code and
// modifier set order.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keyboardmap.h"

namespace keyconv {

class MappingTable {
public:
    // Inserts `record`, or overwrites the character, key code, flags and
    // special value of the record with the same key code and modifier set.
    void update(const ZKeyboardMap::Mapping &record);
    // Sorts the table by key code, then modifier set.
    void sort();

    const std::vector<ZKeyboardMap::Mapping> &records() const { return m_records; }
    bool empty() const { return m_records.empty(); }
    std::size_t size() const { return m_records.size(); }

private:
    std::vector<ZKeyboardMap::Mapping> m_records;
    // Where each (key code, modifier set) stands in m_records, plus one, so
    // that insert-or-replace does not scan the table. Rewritten after sorting.
    std::vector<uint32_t> m_index;
};

} // namespace keyconv
