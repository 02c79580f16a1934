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

void KeymapReader::keycodeLine(FileState &state, const Tokens &tokens, std::size_t kcpos)
{
    const int32_t code = toDecimal(tokens[kcpos + 1]);
    if (code < MinKeycode || code > MaxKeycode) {
        warn(state, "keycode out of range [0..0x2ff]");
        return;
    }
    const auto keycode = static_cast<uint16_t>(code);

    const bool line_modifiers = kcpos > 0;
    uint8_t modifiers = 0;
    for (std::size_t i = 0; i < kcpos; ++i) {
        if (const std::optional<uint8_t> mod = modifierBits(tokens[i]))
            modifiers |= *mod;
        else
            warn(state, "unknown modifier prefix for keycode");
    }

    const std::size_t kccount = tokens.size() - kcpos - 3;
    if (line_modifiers && kccount >= 2) {
        warn(state, "line has modifiers, but more than one keycode");
        return;
    }

    for (std::size_t i = 0; i < kccount; ++i) {
        const std::string &symbol = tokens[kcpos + 3 + i];
        // Columns run out before the symbols do: the surplus is dropped.
        if (!line_modifiers && kccount >= 2 && i >= state.keymaps.size()) {
            warn(state, "keycode line has more symbols than active keymaps");
            return;
        }
        const ResolvedSymbol resolved = resolveSymbol(symbol);
        if (!resolved.resolved) {
            warn(state, "symbol could not be parsed: " + symbol);
            return;
        }
        const auto [ok, unicode, zvcode, flags, special] = resolved;
        if (zvcode == NoKey && unicode == NoCharacter)
            continue;

        if (line_modifiers) {
            m_keymap.update({keycode, unicode, zvcode, modifiers, flags, special});
        } else if (kccount >= 2) {
            // Column 256 narrows to set 0.
            const auto set = static_cast<uint8_t>(state.keymaps[i] & 0xff);
            m_keymap.update({keycode, unicode, zvcode, set, flags, special});
        } else if (isUpper(unicode) || isLower(unicode)) {
            const uint16_t other_unicode = isUpper(unicode) ? unicode + 0x20 : unicode - 0x20;
            const uint16_t lower_unicode = isUpper(unicode) ? unicode + 0x20 : unicode;
            for (unsigned set = 0; set < 16; ++set) {
                const bool shift = set & ZKeyboardMap::ModShift;
                const bool control = set & ZKeyboardMap::ModControl;
                const bool alt = set & ZKeyboardMap::ModAlt;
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
                m_keymap.update({keycode, u, zv, static_cast<uint8_t>(set), flags, 0});
            }
        } else {
            m_keymap.update({keycode, unicode, zvcode, 0, flags, special});
        }
    }
}

} // namespace keyconv
