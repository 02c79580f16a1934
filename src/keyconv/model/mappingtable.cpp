#include "model/mappingtable.h"

#include <algorithm>

#include "model/format.h"

namespace keyconv {

namespace {

// The index covers every key code a record may carry, 0..MaxKeycode.
inline bool indexable(uint16_t keycode) { return keycode <= format::MaxKeycode; }
inline std::size_t slot(uint16_t keycode, uint8_t modifiers)
{
    return (std::size_t(keycode) << 8) | modifiers;
}

} // namespace

void MappingTable::update(const ZKeyboardMap::Mapping &record)
{
    ZKeyboardMap::Mapping *found = nullptr;
    if (indexable(record.keycode)) {
        const std::size_t s = slot(record.keycode, record.modifiers);
        if (s < m_index.size() && m_index[s])
            found = &m_records[m_index[s] - 1];
    } else {
        // Only reachable through direct calls; the reader never stores such codes.
        for (auto &m : m_records) {
            if (m.keycode == record.keycode && m.modifiers == record.modifiers) {
                found = &m;
                break;
            }
        }
    }
    if (found) {
        found->unicode = record.unicode;
        found->zvcode = record.zvcode;
        found->flags = record.flags;
        found->special = record.special;
        return;
    }
    m_records.push_back(record);
    if (indexable(record.keycode)) {
        // The index grows only as far as the key codes stored: a fresh table
        // costs nothing, and a usual keymap never touches most of it.
        if (slot(record.keycode, 0xff) >= m_index.size())
            m_index.resize(slot(record.keycode, 0xff) + 1, 0);
        m_index[slot(record.keycode, record.modifiers)] = static_cast<uint32_t>(m_records.size());
    }
}

void MappingTable::sort()
{
    using ZKeyboardMap::operator<;
    if (std::is_sorted(m_records.begin(), m_records.end()))
        return;
    std::sort(m_records.begin(), m_records.end());
    // Every record moved at most; none was removed, so rewriting the slots of
    // the records present is enough.
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const auto &m = m_records[i];
        if (indexable(m.keycode))
            m_index[slot(m.keycode, m.modifiers)] = static_cast<uint32_t>(i + 1);
    }
}

} // namespace keyconv
