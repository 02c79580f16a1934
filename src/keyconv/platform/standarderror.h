#pragma once
// Standard error, where the tools print their messages.

#include <string_view>

namespace keyconv {

// Writes all of `bytes` to standard error.
void writeStandardError(std::string_view bytes);

// What printf's "%s" prints of a byte string: a C string ends at its first
// NUL byte, and so do the names and tokens that messages quote.
inline std::string_view upToNul(std::string_view s)
{
    const std::size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

} // namespace keyconv
