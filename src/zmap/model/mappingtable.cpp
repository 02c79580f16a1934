// SPDX-License-Identifier: MIT
#include "model/mappingtable.h"

#include <algorithm>

#include "model/format.h"

namespace keyconv {

namespace {

// The index covers every key code a record may carry, 0..MaxKeycode, in
// every modifier set. A set's key codes lie together, in one page of 4 KB:
// a keymap, which uses a few sets, touches a few pages of it.
constexpr int KeycodeBits = 10;
static_assert(format::MaxKeycode < (1u << KeycodeBits));
constexpr std::size_t IndexSlots = std::size_t(256) << KeycodeBits;
inline bool indexable(uint16_t keycode) { return keycode <= format::MaxKeycode; }
inline std::size_t slot(const ZKeyboardMap::Mapping &m)
{
    return (std::size_t(m.modifiers) << KeycodeBits) | m.keycode;
}

} // namespace

MappingTable::MappingTable(bool indexed)
{
    // Room for a usual keymap's records from the start, instead of a
    // dozen moves while the table grows to them.
    m_records.reserve(1024);
    if (indexed)
        m_index.reset(static_cast<uint32_t *>(std::calloc(IndexSlots, sizeof(uint32_t))));
}

namespace {

inline void replaceValues(ZKeyboardMap::Mapping &found, const ZKeyboardMap::Mapping &record)
{
    found.unicode = record.unicode;
    found.zvcode = record.zvcode;
    found.flags = record.flags;
    found.special = record.special;
}

} // namespace

void MappingTable::update(const ZKeyboardMap::Mapping &record)
{
    if (!m_index || !indexable(record.keycode)) {
        updateByScan(record);
        return;
    }
    uint32_t &at = m_index[slot(record)];
    if (at != 0) {
        replaceValues(m_records[at - 1], record);
        return;
    }
    m_records.push_back(record);
    at = static_cast<uint32_t>(m_records.size());
}

void MappingTable::updateByScan(const ZKeyboardMap::Mapping &record)
{
    // Without the index, and for key codes the reader never stores.
    for (auto &m : m_records) {
        if (m.keycode == record.keycode && m.modifiers == record.modifiers) {
            replaceValues(m, record);
            return;
        }
    }
    m_records.push_back(record);
}

void MappingTable::sort()
{
    using ZKeyboardMap::operator<;
    // Nothing appended since the last sort: the table is in order already,
    // however large it is.
    if (m_sorted == m_records.size())
        return;
    const auto begin = m_records.begin();
    const auto middle = begin + static_cast<std::ptrdiff_t>(m_sorted);
    // A keymap's lines mostly come in key code order: the appended records
    // often are in order already, and then need no sort.
    const bool appended_in_order = std::is_sorted(middle, m_records.end());
    if (!appended_in_order)
        std::sort(middle, m_records.end());
    // Records before the first one that the appended ones go in front of
    // keep their places.
    const auto first_moved = std::upper_bound(begin, middle, *middle);
    std::inplace_merge(first_moved, middle, m_records.end());
    m_sorted = m_records.size();
    // Nothing moved when the appended records were in order and all go
    // after the others: the index is right as it is.
    if (appended_in_order && first_moved == middle)
        return;
    reindexFrom(static_cast<std::size_t>(first_moved - begin));
}

void MappingTable::reindexFrom(std::size_t first)
{
    if (!m_index)
        return;
    for (std::size_t i = first; i < m_records.size(); ++i) {
        if (indexable(m_records[i].keycode))
            m_index[slot(m_records[i])] = static_cast<uint32_t>(i + 1);
    }
}

} // namespace keyconv
