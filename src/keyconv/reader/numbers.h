// SPDX-License-Identifier: MIT
#pragma once
// The decimal numbers of keymap sources.

#include <cstdint>
#include <optional>
#include <string_view>

namespace keyconv {

// Decimal conversion of keymap numbers: optional ASCII white space around an
// optional sign and decimal digits, in the signed 32-bit range; anything
// else is 0.
int32_t toDecimal(std::string_view text);

// The number in `text`: optional ASCII white space around a "+" (or a "-"
// when `allow_minus`) and decimal digits. nullopt for anything else, or when
// the magnitude exceeds `max_magnitude`.
std::optional<int64_t> parseDecimal(std::string_view text, bool allow_minus, uint64_t max_magnitude);

} // namespace keyconv
