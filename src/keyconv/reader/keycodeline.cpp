// SPDX-License-Identifier: MIT
// "keycode N = S0 S1 ..." lines, optionally led by modifier words.
#include "model/format.h"
#include "reader/keymapreader.h"
#include "reader/numbers.h"
#include "symbols/resolver.h"

namespace keyconv {

using namespace format;

namespace {

inline bool isUpper(uint16_t u) { return u >= 0x41 && u <= 0x5a; }
inline bool isLower(uint16_t u) { return u >= 0x61 && u <= 0x7a; }

} // namespace

void KeymapReader::keycodeLine(FileState &state, std::string_view token, TokenCursor &tokens)
{
    // The words before "keycode" are looked up as they come; whether they
    // count is known only once the line turns out to be a keycode line.
    bool line_modifiers = false;
    uint8_t modifiers = 0;
    uint64_t unknown_modifiers = 0;
    while (token != "keycode") {
        line_modifiers = true;
        if (const std::optional<uint8_t> mod = modifierBits(token))
            modifiers |= *mod;
        else
            ++unknown_modifiers;
        if (!tokens.next(token))
            return; // no "keycode": not a keycode line
    }
    // "keycode", the key number, "=" and at least one symbol; anything else
    // is no keycode line and ignored without a warning.
    std::string_view number, equals, symbol;
    if (!tokens.next(number) || !tokens.next(equals) || !tokens.next(symbol) || equals != "=")
        return;

    const int32_t code = toDecimal(number);
    if (code < MinKeycode || code > MaxKeycode) {
        warn(state, "keycode out of range [0..0x2ff]");
        return;
    }
    const auto keycode = static_cast<uint16_t>(code);
    for (uint64_t i = 0; i < unknown_modifiers; ++i)
        warn(state, "unknown modifier prefix for keycode");

    std::string_view next_symbol;
    const bool several = tokens.next(next_symbol);
    if (!several) {
        // A lone symbol never depends on the columns: it goes to the set of
        // the line's modifier words, or to set 0 (all sixteen for a letter).
        storeSymbol(state, keycode, symbol, modifiers, !line_modifiers);
        return;
    }
    if (line_modifiers) {
        warn(state, "line has modifiers, but more than one keycode");
        return;
    }
    // One symbol per column, in turn; no token is empty, so an empty view
    // means that the line has no more.
    ColumnList::Cursor columns(state.keymaps);
    while (!symbol.empty()) {
        const int column = columns.next();
        // Columns run out before the symbols do: the surplus is dropped.
        if (column < 0) {
            warn(state, "keycode line has more symbols than active keymaps");
            return;
        }
        // Column 256 narrows to set 0.
        if (!storeSymbol(state, keycode, symbol, static_cast<uint8_t>(column & 0xff), false))
            return;
        symbol = next_symbol;
        if (!tokens.next(next_symbol))
            next_symbol = {};
    }
}

bool KeymapReader::storeSymbol(const FileState &state, uint16_t keycode, std::string_view symbol,
                               uint8_t set, bool expand_letter)
{
    const ResolvedSymbol resolved = resolveSymbol(symbol);
    if (!resolved.resolved) {
        std::string message = "symbol could not be parsed: ";
        message += symbol;
        warn(state, message);
        return false;
    }
    const auto [ok, unicode, zvcode, flags, special] = resolved;
    // A symbol that does nothing leaves its column as it was.
    if (zvcode == NoKey && unicode == NoCharacter)
        return true;
    if (!expand_letter || !(isUpper(unicode) || isLower(unicode))) {
        m_keymap.update({keycode, unicode, zvcode, set, flags, special});
        return true;
    }
    const uint16_t other_unicode = isUpper(unicode) ? unicode + 0x20 : unicode - 0x20;
    const uint16_t lower_unicode = isUpper(unicode) ? unicode + 0x20 : unicode;
    for (unsigned expanded = 0; expanded < 16; ++expanded) {
        const bool shift = expanded & ZKeyboardMap::ModShift;
        const bool control = expanded & ZKeyboardMap::ModControl;
        const bool alt = expanded & ZKeyboardMap::ModAlt;
        uint16_t u = shift ? other_unicode : unicode;
        uint32_t zv = zvcode;
        if (control) {
            u = lower_unicode;
            zv |= ZvControl;
        } else if (alt) {
            u = unicode;
        }
        if (alt)
            zv |= ZvAlt;
        m_keymap.update({keycode, u, zv, static_cast<uint8_t>(expanded), flags, 0});
    }
    return true;
}

} // namespace keyconv
