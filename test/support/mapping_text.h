// SPDX-License-Identifier: MIT
#pragma once
// Mapping records as readable text, so that a failed comparison shows fields.

#include <cstdio>
#include <string>

#include "keyboardmap.h"

namespace testsupport {

inline std::string describe(const ZKeyboardMap::Mapping &m)
{
    char buf[112];
    std::snprintf(buf, sizeof buf,
                  "key %u set 0x%02x: unicode 0x%04x zvcode 0x%08x flags 0x%02x special 0x%04x",
                  unsigned(m.keycode), unsigned(m.modifiers), unsigned(m.unicode),
                  unsigned(m.zvcode), unsigned(m.flags), unsigned(m.special));
    return buf;
}

} // namespace testsupport
