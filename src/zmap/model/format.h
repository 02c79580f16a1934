// SPDX-License-Identifier: MIT
#pragma once
// Facts of the zmap format and the Zv key code space that the converter,
// the inspector and every other producer of zmaps share: the values that
// mean "nothing", the ranges a record field may hold, the bits a key code
// carries, and the order of the mapping table. Record layouts and the
// constants the consumer needs are in keyboardmap.h; this header is ours.

#include <cstdint>

#include "keyboardmap.h"

namespace ZKeyboardMap {

// The mapping table's order: key code, then modifier set, both unsigned.
inline bool operator<(const Mapping &m1, const Mapping &m2)
{
    if (m1.keycode != m2.keycode)
        return m1.keycode < m2.keycode;
    return m1.modifiers < m2.modifiers;
}

} // namespace ZKeyboardMap

namespace keyconv::format {

// A record field that holds no key or no character.
inline constexpr uint32_t NoKey = 0x01ffffff;
inline constexpr uint16_t NoCharacter = 0xffff;

// Linux input key codes that a record may carry.
inline constexpr uint16_t MinKeycode = 1;
inline constexpr uint16_t MaxKeycode = 0x2ff;

// Modifier sets that a record can name: every value of its 8-bit field.
inline constexpr uint32_t ModifierSets = 256;
// A sound mapping table holds each pair of key code and modifier set once at
// most, so no more records than this.
inline constexpr uint32_t MaxMappingRecords = (MaxKeycode - MinKeycode + 1) * ModifierSets;

// Bits added to a Zv key code besides the key itself.
inline constexpr uint32_t ZvShift = 0x02000000;
inline constexpr uint32_t ZvControl = 0x04000000;
inline constexpr uint32_t ZvAlt = 0x08000000;
inline constexpr uint32_t ZvMeta = 0x10000000;
inline constexpr uint32_t ZvKeypad = 0x20000000;
// The modifier bits without the keypad bit.
inline constexpr uint32_t ZvModifierMask = ZvShift | ZvControl | ZvAlt | ZvMeta;
// Every bit that may be added to a key, the keypad bit included.
inline constexpr uint32_t ZvAddedBits = ZvModifierMask | ZvKeypad;
// Bits that no key code uses.
inline constexpr uint32_t ZvUnknownBits = 0xc0000000;

// Key codes of keys that type no character start here; Latin-1 characters
// are their own key codes, 0x20..0xff.
inline constexpr uint32_t FirstSpecialKey = 0x01000000;
inline constexpr uint32_t EscapeKey = 0x01000000;
inline constexpr uint32_t FirstLatin1Key = 0x20;
inline constexpr uint32_t LastLatin1Key = 0xff;

// Dead keys lie in this range, both ends included.
inline constexpr uint32_t FirstDeadKey = 0x01001250;
inline constexpr uint32_t LastDeadKey = 0x01001262;

// Every flag bit the format defines.
inline constexpr uint8_t KnownFlags = ZKeyboardMap::IsDead | ZKeyboardMap::IsLetter
                                      | ZKeyboardMap::IsModifier | ZKeyboardMap::IsSystem;

} // namespace keyconv::format
