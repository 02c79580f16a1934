// SPDX-License-Identifier: MIT
// Splits one source line into tokens: white-space separated words, double
// quoted sections that may hold white space, and "#" comments.
#include "reader/tokenizer.h"

#include <array>
#include <cstring>

namespace keyconv {

namespace {

// Byte-wise, whatever the file's character set: 0x85 and 0xA0 count too.
constexpr std::array<bool, 256> SeparatorTable = [] {
    std::array<bool, 256> table{};
    for (int c = 0x09; c <= 0x0d; ++c)
        table[c] = true;
    table[0x20] = table[0x85] = table[0xa0] = true;
    return table;
}();

// The console's keymap loader separates words by ASCII white space alone.
constexpr std::array<bool, 256> AsciiSeparatorTable = [] {
    std::array<bool, 256> table{};
    for (int c = 0x09; c <= 0x0d; ++c)
        table[c] = true;
    table[0x20] = true;
    return table;
}();

// Whether `c` separates words under the console's rules or keyconv's,
// chosen at compile time.
template <bool Console> constexpr bool isSeparatorByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if constexpr (Console)
        return AsciiSeparatorTable[byte];
    else
        return SeparatorTable[byte];
}

// Joined tokens are kept; beyond this their buffer is given back with the line.
constexpr std::size_t KeptBuffer = std::size_t(64) * 1024;

} // namespace

void TokenCursor::reset(std::string_view line)
{
    m_line = line;
    m_pos = 0;
    if (m_joined.capacity() > KeptBuffer)
        release();
    m_joined.clear();
}

void TokenCursor::release() { std::string().swap(m_joined); }

bool TokenCursor::next(std::string_view &token)
{
    const Found found = m_console ? scan<true>(token) : scan<false>(token);
    if (found != Found::Quote)
        return found == Found::Token;
    return m_console ? quoted<true>(token) : quoted<false>(token);
}

template <bool Console> bool TokenCursor::quoted(std::string_view &token)
{
    for (;;) {
        const Found section = quotedSection<Console>(token);
        if (section != Found::Quote)
            return section == Found::Token;
        const Found found = scan<Console>(token);
        if (found != Found::Quote)
            return found == Found::Token;
    }
}

template <bool Console> TokenCursor::Found TokenCursor::scan(std::string_view &token)
{
    auto isSeparator = [](char c) { return isSeparatorByte<Console>(c); };
    const char *const p = m_line.data();
    const std::size_t n = m_line.size();
    std::size_t i = m_pos;
    // Here a token would start: after white space, or at the line's start.
    for (;;) {
        while (i < n && isSeparator(p[i]))
            ++i;
        if (i == n || p[i] == '#' || (Console && p[i] == '!')) {
            // The end of the line, or a comment that runs to it.
            m_pos = n;
            return Found::End;
        }
        if (p[i] != '"') {
            // A word: up to the next white space. A quote or "#" inside it is
            // an ordinary byte.
            const std::size_t start = i;
            // With console rules, a quoted white-space character (' ') is a
            // word of its own.
            if (Console && p[i] == '\'' && i + 2 < n && isSeparator(p[i + 1])
                && p[i + 2] == '\'' && (i + 3 == n || isSeparator(p[i + 3]))) {
                token = std::string_view(p + start, 3);
                m_pos = i + 3;
                return Found::Token;
            }
            // A line mostly ends in its line feed, a separator: then a word
            // ends before the line does, and the bytes need no count.
            if (isSeparator(p[n - 1])) {
                while (!isSeparator(p[i]))
                    ++i;
            } else {
                while (i < n && !isSeparator(p[i]))
                    ++i;
            }
            token = std::string_view(p + start, i - start);
            m_pos = i;
            return Found::Token;
        }
        m_pos = i;
        return Found::Quote;
    }
}

template <bool Console> TokenCursor::Found TokenCursor::quotedSection(std::string_view &token)
{
    auto isSeparator = [](char c) { return isSeparatorByte<Console>(c); };
    const char *const p = m_line.data();
    const std::size_t n = m_line.size();
    // A quoted section: every byte up to the next quote, white space and
    // "#" included; without one it runs to the end, line end included.
    const std::size_t open = m_pos + 1;
    const void *close = std::memchr(p + open, '"', n - open);
    if (!close) {
        m_pos = n;
        token = std::string_view(p + open, n - open);
        return token.empty() ? Found::End : Found::Token;
    }
    const auto closing = static_cast<std::size_t>(static_cast<const char *>(close) - p);
    if (closing == open) {
        // An empty section adds nothing: a token would still start after it.
        m_pos = closing + 1;
        return Found::Quote;
    }
    // The token goes on after the closing quote up to white space; a
    // quote there is an ordinary byte.
    std::size_t end = closing + 1;
    while (end < n && !isSeparator(p[end]))
        ++end;
    m_pos = end;
    if (end == closing + 1) {
        token = std::string_view(p + open, closing - open);
        return Found::Token;
    }
    // Joined tokens of a line take at most the line's length: with room
    // for all of it made once, no joined token moves.
    if (m_joined.empty())
        m_joined.reserve(n);
    const std::size_t at = m_joined.size();
    m_joined.append(p + open, closing - open);
    m_joined.append(p + closing + 1, end - closing - 1);
    token = std::string_view(m_joined).substr(at);
    return Found::Token;
}

std::vector<std::string> tokenize(std::string_view line)
{
    std::vector<std::string> result;
    TokenCursor cursor(line);
    std::string_view token;
    while (cursor.next(token))
        result.emplace_back(token);
    return result;
}

} // namespace keyconv
