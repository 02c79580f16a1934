// The mapping table: insert-or-replace and its sort order.
#include <algorithm>
#include <optional>

#include "parser/keymapparser.h"
#include "writers/headerwriter.h"
#include "writers/zmapwriter.h"

namespace keyconv {

namespace {

// Key codes the reader can store are 1..0x2ff; the index covers 0..0x2ff.
constexpr uint32_t IndexedKeycodes = 0x300;

inline bool indexable(uint16_t keycode) { return keycode < IndexedKeycodes; }
inline std::size_t slot(uint16_t keycode, uint8_t modifiers)
{
    return (std::size_t(keycode) << 8) | modifiers;
}

} // namespace

KeymapParser::KeymapParser() = default;

KeymapParser::~KeymapParser() = default;

int32_t KeymapParser::parseWarningCount() const { return m_warning_count; }

bool KeymapParser::generateZmap(OutputFile &f) { return writeZmap(f, m_keymap, m_keycompose); }

bool KeymapParser::generateHeader(OutputFile &f)
{
    return writeDefaultKeymapHeader(f, m_keymap, m_keycompose);
}

void KeymapParser::updateMapping(uint16_t keycode, uint8_t modifiers, uint16_t unicode,
                                 uint32_t zvcode, uint8_t flags, uint16_t special)
{
    ZKeyboardMap::Mapping *found = nullptr;
    if (indexable(keycode)) {
        const std::size_t s = slot(keycode, modifiers);
        if (s < m_index.size() && m_index[s])
            found = &m_keymap[m_index[s] - 1];
    } else {
        // Only reachable through direct calls; the reader never stores such codes.
        for (auto &m : m_keymap) {
            if (m.keycode == keycode && m.modifiers == modifiers) {
                found = &m;
                break;
            }
        }
    }
    if (found) {
        found->unicode = unicode;
        found->zvcode = zvcode;
        found->flags = flags;
        found->special = special;
        return;
    }
    m_keymap.push_back({keycode, unicode, zvcode, modifiers, flags, special});
    if (indexable(keycode)) {
        // The index grows only as far as the key codes stored: a fresh parser
        // costs nothing, and a usual keymap never touches most of it.
        if (slot(keycode, 0xff) >= m_index.size())
            m_index.resize(slot(keycode, 0xff) + 1, 0);
        m_index[slot(keycode, modifiers)] = static_cast<uint32_t>(m_keymap.size());
    }
}

void KeymapParser::sortKeymap()
{
    if (std::is_sorted(m_keymap.begin(), m_keymap.end()))
        return;
    std::sort(m_keymap.begin(), m_keymap.end());
    // Every record moved at most; none was removed, so rewriting the slots of
    // the records present is enough.
    for (std::size_t i = 0; i < m_keymap.size(); ++i) {
        const auto &m = m_keymap[i];
        if (indexable(m.keycode))
            m_index[slot(m.keycode, m.modifiers)] = static_cast<uint32_t>(i + 1);
    }
}

std::optional<int64_t> parseDecimal(std::string_view text, bool allow_minus, uint64_t max_magnitude)
{
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || (allow_minus && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
        if (magnitude > max_magnitude)
            return std::nullopt;
    }
    return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

int32_t toDecimal(std::string_view text)
{
    const auto value = parseDecimal(text, true, uint64_t(INT32_MAX) + 1);
    if (!value || *value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(*value);
}

} // namespace keyconv
