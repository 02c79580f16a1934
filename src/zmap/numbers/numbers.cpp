// SPDX-License-Identifier: MIT
#include "numbers/numbers.h"

#include <climits>

namespace keyconv {

namespace {

// The byte set tested is the space plus tab, line feed, vertical tab, form feed and carriage
// return, which lie together from '\t' to '\r'.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// `text` without the ASCII white space around it.
inline std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The parsers are called with a magnitude limit of INT32_MAX + 1 so that -2147483648 passes. The
// same magnitude without a minus is 2147483648, which is over INT32_MAX and so becomes 0, as does
// a failed parse.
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
    text = trimmed(text);
    bool negative = false;
    // A '+' is always accepted. A '-' is only accepted with allow_minus; otherwise "-5" fails at
    // the digit check below.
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
        // The limit is checked after each digit, so a long run of digits stops as soon as it
        // passes max_magnitude.
        if (magnitude > max_magnitude)
            return std::nullopt;
    }
    return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

namespace {

// Digits of `base` (8 or 16), all of them; nullopt past `max_magnitude`.
std::optional<uint64_t> parseDigits(std::string_view digits, unsigned base, uint64_t max_magnitude)
{
    uint64_t magnitude = 0;
    for (char c : digits) {
        const int d = hexDigitValue(c);
        if (d < 0 || d >= static_cast<int>(base))
            return std::nullopt;
        magnitude = magnitude * base + static_cast<uint64_t>(d);
        if (magnitude > max_magnitude)
            return std::nullopt;
    }
    return magnitude;
}

} // namespace

std::optional<int64_t> parseConsoleNumber(std::string_view text, bool allow_minus,
                                          uint64_t max_magnitude)
{
    // The white space and the sign as parseDecimal takes them, then the base.
    std::string_view digits = trimmed(text);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || (allow_minus && digits.front() == '-'))) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    unsigned base = 10;
    // The hex prefix needs at least one digit after it. "0x" alone is taken as octal with the
    // digit "x", which fails. A lone "0" stays decimal, and "036" becomes octal 30.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    } else if (digits.size() > 1 && digits[0] == '0') {
        base = 8;
        digits.remove_prefix(1);
    }
    // For base 10 the untouched text goes to parseDecimal, which trims it and reads the sign again
    // itself.
    if (base == 10)
        return parseDecimal(text, allow_minus, max_magnitude);
    const std::optional<uint64_t> magnitude = parseDigits(digits, base, max_magnitude);
    if (!magnitude)
        return std::nullopt;
    return negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
}

std::optional<int64_t> parseHexDigits(std::string_view digits, uint64_t max_magnitude)
{
    // parseDigits returns 0 for no digits, so an empty string is rejected here. The prefixed forms
    // above always leave at least one digit.
    if (digits.empty())
        return std::nullopt;
    const std::optional<uint64_t> value = parseDigits(digits, 16, max_magnitude);
    return value ? std::optional<int64_t>(static_cast<int64_t>(*value)) : std::nullopt;
}

int32_t toDecimal(std::string_view text)
{
    // Most numbers are a few plain digits, which cannot overflow.
    if (!text.empty() && text.size() <= 9) {
        int32_t value = 0;
        std::size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10 + (text[i] - '0');
        if (i == text.size())
            return value;
    }
    return toInt32(parseDecimal(text, true, uint64_t(INT32_MAX) + 1));
}

int32_t toConsoleNumber(std::string_view text)
{
    return toInt32(parseConsoleNumber(text, true, uint64_t(INT32_MAX) + 1));
}

} // namespace keyconv
