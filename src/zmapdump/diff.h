// SPDX-License-Identifier: MIT
#pragma once
// --diff: what differs between two zmaps, key by key.

#include <string_view>

#include "keyboardmap.h"

namespace zmapdump {

// Writes to `out` the mapping records only in `a`, only in `b` and changed
// (a line for each side, "-" for a and "+" for b, in the listing's columns),
// the compose rules only in one of them, and a summary line. Records are
// matched by key code and modifier set, compose rules as whole rules, each
// as often as it occurs. True when the two differ; the text is written
// either way. Stops at the first write `out` refuses.
bool writeDiff(keyconv::ByteDevice &out, std::string_view name_a, const ZKeyboardMap::Zmap &a,
               std::string_view name_b, const ZKeyboardMap::Zmap &b);

} // namespace zmapdump
