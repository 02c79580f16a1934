#pragma once
// The warning log: one line per call on standard error, unless a test
// redirects it.

#include <functional>
#include <string>
#include <string_view>

namespace keyconv {

class WarningLog {
public:
    using Sink = std::function<void(std::string_view line)>;

    WarningLog() = default;
    explicit WarningLog(Sink sink) : m_sink(std::move(sink)) {}

    // Writes `line` and ends it with a line feed.
    void write(std::string_view line) const;

private:
    Sink m_sink;
};

// printf-style "%s": a C string argument ends at its first NUL byte, and so
// do the byte strings that messages quote.
inline std::string_view upToNul(std::string_view s)
{
    const std::size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// Writes all of `bytes` to standard error.
void writeStandardError(std::string_view bytes);

} // namespace keyconv
