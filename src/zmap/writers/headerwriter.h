// SPDX-License-Identifier: MIT
#pragma once
// The default keymap header source, written from a pair of tables. Shared by
// keyconv --header and zmapdump --header so that both write the same bytes.

#include <functional>
#include <vector>

#include "keyboardmap.h"

namespace keyconv {

// Writes the header source for `keymap` and `keycompose` (in the order given)
// to `out`. True when every write succeeded.
bool writeDefaultKeymapHeader(ByteDevice &out, const std::vector<ZKeyboardMap::Mapping> &keymap,
                              const std::vector<ZKeyboardMap::Composing> &keycompose);

// Gives the compose records one batch at a time: appends the next ones to its
// argument and returns true while more may follow.
using ComposeBatches = std::function<bool(std::vector<ZKeyboardMap::Composing> &)>;

// The same text, with the compose records taken from `next_compose` as they
// come, so that a reader of a long stream of them need not hold them all.
bool writeDefaultKeymapHeader(ByteDevice &out, const std::vector<ZKeyboardMap::Mapping> &keymap,
                              const ComposeBatches &next_compose);

} // namespace keyconv
