// SPDX-License-Identifier: MIT
#pragma once
// Compose operands: a quoted character ('a', or '\'' for the apostrophe) or
// a decimal byte value, decoded through the file's character set.

#include <cstdint>
#include <string_view>

#include "platform/textdecoder.h"

namespace keyconv {

// Decodes one operand of a compose line with `codec`, whose state it
// advances. True with the UTF-16 unit in `unicode`; false, leaving `unicode`
// alone, for anything that is not exactly one unit.
bool decodeComposeOperand(std::string_view operand, TextDecoder &codec, uint16_t &unicode);

} // namespace keyconv
