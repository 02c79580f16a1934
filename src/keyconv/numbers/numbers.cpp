// SPDX-License-Identifier: MIT
#include "numbers/numbers.h"

#include <climits>

namespace keyconv {

namespace {

// Takes the surrounding ASCII white space and the sign off `text`; the sign
// goes to `negative`. A "-" stays when it is not allowed, and spoils the digits.
void stripSign(std::string_view &text, bool allow_minus, bool &negative)
{
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    negative = false;
    if (!text.empty() && (text.front() == '+' || (allow_minus && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
}

// The digits of `text` in `base`, all of them; nullopt for an empty text, a
// byte that is no digit of the base, or a value above `max_magnitude`.
std::optional<uint64_t> digits(std::string_view text, unsigned base, uint64_t max_magnitude)
{
    if (text.empty())
        return std::nullopt;
    uint64_t magnitude = 0;
    for (char c : text) {
        const int d = hexDigitValue(c);
        if (d < 0 || d >= static_cast<int>(base))
            return std::nullopt;
        magnitude = magnitude * base + static_cast<uint64_t>(d);
        if (magnitude > max_magnitude)
            return std::nullopt;
    }
    return magnitude;
}

std::optional<int64_t> signedValue(std::optional<uint64_t> magnitude, bool negative)
{
    if (!magnitude)
        return std::nullopt;
    return negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
}

int32_t toInt32(std::optional<int64_t> value)
{
    if (!value || *value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(*value);
}

} // namespace

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<int64_t> parseDecimal(std::string_view text, bool allow_minus, uint64_t max_magnitude)
{
    bool negative = false;
    stripSign(text, allow_minus, negative);
    return signedValue(digits(text, 10, max_magnitude), negative);
}

std::optional<int64_t> parseConsoleNumber(std::string_view text, bool allow_minus,
                                          uint64_t max_magnitude)
{
    bool negative = false;
    stripSign(text, allow_minus, negative);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return signedValue(digits(text.substr(2), 16, max_magnitude), negative);
    if (text.size() > 1 && text[0] == '0')
        return signedValue(digits(text.substr(1), 8, max_magnitude), negative);
    return signedValue(digits(text, 10, max_magnitude), negative);
}

int32_t toDecimal(std::string_view text)
{
    return toInt32(parseDecimal(text, true, uint64_t(INT32_MAX) + 1));
}

int32_t toConsoleNumber(std::string_view text)
{
    return toInt32(parseConsoleNumber(text, true, uint64_t(INT32_MAX) + 1));
}

} // namespace keyconv
