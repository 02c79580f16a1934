// "keycode N = S0 S1 ..." lines, optionally led by modifier words.
#include "parser/keymapparser.h"

namespace keyconv {

namespace {

constexpr int32_t MaxKeycode = 0x2ff;
constexpr uint32_t NoKey = 0x01ffffff;
constexpr uint16_t NoCharacter = 0xffff;
constexpr uint32_t ZvControl = 0x04000000;
constexpr uint32_t ZvAlt = 0x08000000;

inline bool isUpper(uint16_t u) { return u >= 0x41 && u <= 0x5a; }
inline bool isLower(uint16_t u) { return u >= 0x61 && u <= 0x7a; }

} // namespace

void KeymapParser::parseKeycodeLine(ReadState &state, const std::vector<std::string> &tokens,
                                    std::size_t kcpos)
{
    const int32_t code = toDecimal(tokens[kcpos + 1]);
    if (code < 1 || code > MaxKeycode) {
        warn(state, "keycode out of range [0..0x2ff]");
        return;
    }
    const auto keycode = static_cast<uint16_t>(code);

    const bool line_modifiers = kcpos > 0;
    uint8_t modifiers = 0;
    for (std::size_t i = 0; i < kcpos; ++i) {
        uint8_t mod = 0;
        if (parseModifier(tokens[i], mod))
            modifiers |= mod;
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
        uint16_t unicode;
        uint32_t zvcode;
        uint8_t flags;
        uint16_t special;
        if (!parseSymbol(symbol, unicode, zvcode, flags, special)) {
            warn(state, "symbol could not be parsed: " + symbol);
            return;
        }
        if (zvcode == NoKey && unicode == NoCharacter)
            continue;

        if (line_modifiers) {
            updateMapping(keycode, modifiers, unicode, zvcode, flags, special);
        } else if (kccount >= 2) {
            // Column 256 narrows to set 0.
            const auto set = static_cast<uint8_t>(state.keymaps[i] & 0xff);
            updateMapping(keycode, set, unicode, zvcode, flags, special);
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
                updateMapping(keycode, static_cast<uint8_t>(set), u, zv, flags, 0);
            }
        } else {
            updateMapping(keycode, 0, unicode, zvcode, flags, special);
        }
    }
}

} // namespace keyconv
