// SPDX-License-Identifier: MIT
#pragma once
// Standard error, where the tools print their messages.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace keyconv {

// Writes all of `bytes` to standard error. A write that fails (standard error
// closed, or a pipe nobody reads) is dropped.
void writeStandardError(std::string_view bytes);

// Writes the pieces one after the other, in as few writes as fit a buffer on
// the stack of this size: a message can be printed without memory to spare,
// and one that fits goes out in one write.
inline constexpr std::size_t StandardErrorBuffer = 4096;
void writeStandardError(std::initializer_list<std::string_view> pieces);

// True when standard error is a terminal.
bool standardErrorIsTerminal();

// `bytes` with each control byte (0x00 to 0x1F and 0x7F) written as "\x"
// and two lower-case hex digits, so that text taken from a file cannot drive
// the terminal that shows it. Other bytes stay as they are.
std::string escapeControlBytes(std::string_view bytes);

// What printf's "%s" prints of a byte string: a C string ends at its first
// NUL byte, and so do the names and tokens that messages quote.
inline std::string_view upToNul(std::string_view s)
{
    const std::size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

} // namespace keyconv
