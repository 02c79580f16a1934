// SPDX-License-Identifier: MIT
#pragma once
// The binary zmap file, written from a pair of tables. keyconv and every
// other producer of zmaps write through it.

#include <vector>

#include "keyboardmap.h"

namespace keyconv {

// Writes the 16-byte header, then `keymap` and `keycompose` in the order
// given, to `out`, and flushes it. True when every write succeeded.
bool writeZmap(ByteDevice &out, const std::vector<ZKeyboardMap::Mapping> &keymap,
               const std::vector<ZKeyboardMap::Composing> &keycompose);

} // namespace keyconv
