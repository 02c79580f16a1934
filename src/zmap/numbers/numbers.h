// SPDX-License-Identifier: MIT
#pragma once
// The numbers of keymap sources: key codes, keymaps ranges, compose operands
// and numeric symbols. Below both the reader and the symbol resolver, which
// read numbers alike.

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

// The number in `text` in any of the forms the console's keymap loader
// reads: decimal digits, octal digits after a leading 0, or hexadecimal
// digits after 0x or 0X; the same white space and signs as parseDecimal.
// nullopt for anything else, or when the magnitude exceeds `max_magnitude`.
std::optional<int64_t> parseConsoleNumber(std::string_view text, bool allow_minus,
                                          uint64_t max_magnitude);

// The number in `digits`, hexadecimal digits only (no prefix, sign or white
// space), any number of them: leading zeros of any length are still one
// number. nullopt for anything else, for no digit, or when it exceeds
// `max_magnitude`.
std::optional<int64_t> parseHexDigits(std::string_view digits, uint64_t max_magnitude);

// Like toDecimal, in the console's forms: 0x1e and 036 are both 30.
int32_t toConsoleNumber(std::string_view text);

// The value of a hexadecimal digit in either case, -1 for any other byte.
int hexDigitValue(char c);

// How a reader turns the key codes and keymaps ranges of a source into
// numbers: toDecimal or toConsoleNumber.
using NumberReader = int32_t (*)(std::string_view text);

} // namespace keyconv
