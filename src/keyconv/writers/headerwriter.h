#pragma once
// The default keymap header source, written from a pair of tables. Shared by
// keyconv --header and zmapdump --header so that both write the same bytes.

#include <vector>

#include "keyboardmap.h"

namespace keyconv {

// Writes the header source for `keymap` and `keycompose` (in the order given)
// to `out`. True when every write succeeded.
bool writeDefaultKeymapHeader(ByteDevice &out, const std::vector<ZKeyboardMap::Mapping> &keymap,
                              const std::vector<ZKeyboardMap::Composing> &keycompose);

} // namespace keyconv
