// SPDX-License-Identifier: MIT
#include "reader/numbers.h"

#include <climits>

namespace keyconv {

std::optional<int64_t> parseDecimal(std::string_view text, bool allow_minus, uint64_t max_magnitude)
{
    // White space is the space and the bytes tab through carriage return, the set that isspace
    // gives in the C locale; it is trimmed from both ends before the sign.
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    // A "+" is always accepted. Without `allow_minus`, "-5" keeps its "-", which then fails as a
    // non-digit.
    if (!text.empty() && (text.front() == '+' || (allow_minus && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
        // The bound is checked after each digit: parseDecimal("300", false, 255) goes 3, 30, 300
        // and gives nullopt.
        if (magnitude > max_magnitude)
            return std::nullopt;
    }
    return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

int32_t toDecimal(std::string_view text)
{
    // A magnitude of INT32_MAX + 1 passes, so "-2147483648" converts; "2147483648" passes here too
    // and gives 0 below.
    const auto value = parseDecimal(text, true, uint64_t(INT32_MAX) + 1);
    if (!value || *value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(*value);
}

} // namespace keyconv
