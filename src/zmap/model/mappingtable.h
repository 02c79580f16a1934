// SPDX-License-Identifier: MIT
#pragma once
// The mapping table of a run: at most one record for each key code and
// modifier set. A record is inserted at the end or replaces the values of
// the record it matches in place; sort() puts the table into key code and
// modifier set order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "keyboardmap.h"

namespace keyconv {

class MappingTable {
public:
    // With `indexed`, insert-or-replace finds a record through an index of
    // key code and modifier set; without it, or when the index's memory
    // cannot be had, by a scan of the table. Both give the same table.
    explicit MappingTable(bool indexed = true);

    // Inserts `record`, or overwrites the character, key code, flags and
    // special value of the record with the same key code and modifier set.
    void update(const ZKeyboardMap::Mapping &record);
    // Sorts the table by key code, then modifier set.
    void sort();

    const std::vector<ZKeyboardMap::Mapping> &records() const { return m_records; }
    bool empty() const { return m_records.empty(); }
    std::size_t size() const { return m_records.size(); }

private:
    struct Free {
        void operator()(uint32_t *p) const { std::free(p); }
    };
    void reindexFrom(std::size_t first);
    // update() where the index does not help: a scan of the table.
    void updateByScan(const ZKeyboardMap::Mapping &record);

    std::vector<ZKeyboardMap::Mapping> m_records;
    // The records before this one are in order: those after it were appended
    // since the last sort.
    std::size_t m_sorted = 0;
    // Where each (key code, modifier set) stands in m_records, plus one; 0 for
    // none. Allocated once, zeroed by the allocator: the pages of key codes
    // that no record uses are never touched.
    std::unique_ptr<uint32_t[], Free> m_index;
};

} // namespace keyconv
