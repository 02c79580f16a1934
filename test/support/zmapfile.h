// SPDX-License-Identifier: MIT
#pragma once
// The bytes of a zmap file with the given records, for tests that make
// their own (also broken ones: another magic or version).

#include <cstdint>
#include <string>
#include <vector>

#include "keyboardmap.h"

namespace testsupport {

inline std::string zmapBytes(const std::vector<ZKeyboardMap::Mapping> &keymap,
                             const std::vector<ZKeyboardMap::Composing> &compose,
                             uint32_t magic = ZKeyboardMap::FileMagic, uint32_t version = 1)
{
    keyconv::MemoryDevice dev;
    keyconv::DataStream ds(dev);
    ds << magic << version << static_cast<uint32_t>(keymap.size())
       << static_cast<uint32_t>(compose.size());
    for (const ZKeyboardMap::Mapping &m : keymap)
        ds << m;
    for (const ZKeyboardMap::Composing &c : compose)
        ds << c;
    return dev.bytes();
}

} // namespace testsupport
