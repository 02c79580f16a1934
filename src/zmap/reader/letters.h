// SPDX-License-Identifier: MIT
#pragma once
// A line whose one symbol is an ASCII letter stands for the letter in every
// combination of Shift, AltGr, Control and Alt: Shift gives the other case,
// Control the lower case, and Control and Alt add their key code bits.

#include <cstdint>

#include "model/format.h"

namespace keyconv {

inline bool isUpperLetter(uint16_t u) { return u >= 0x41 && u <= 0x5a; }
inline bool isLowerLetter(uint16_t u) { return u >= 0x61 && u <= 0x7a; }
inline bool isAsciiLetter(uint16_t u) { return isUpperLetter(u) || isLowerLetter(u); }

struct LetterRow {
    uint16_t unicode;
    uint32_t zvcode;
};

// The character and key code of letter `unicode` (key code `zvcode`) in the
// modifier set `row`, 0..15: a combination of ModShift, ModAltGr, ModControl
// and ModAlt.
inline LetterRow letterRow(uint16_t unicode, uint32_t zvcode, unsigned row)
{
    const uint16_t other_unicode = isUpperLetter(unicode) ? unicode + 0x20 : unicode - 0x20;
    const uint16_t lower_unicode = isUpperLetter(unicode) ? unicode + 0x20 : unicode;
    const bool shift = row & ZKeyboardMap::ModShift;
    const bool control = row & ZKeyboardMap::ModControl;
    const bool alt = row & ZKeyboardMap::ModAlt;
    LetterRow r{shift ? other_unicode : unicode, zvcode};
    if (control) {
        r.unicode = lower_unicode;
        r.zvcode |= format::ZvControl;
    } else if (alt) {
        r.unicode = unicode;
    }
    if (alt)
        r.zvcode |= format::ZvAlt;
    return r;
}

} // namespace keyconv
