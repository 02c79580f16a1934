#pragma once
// The warning log: one line per call on standard error, unless a sink is
// given (tests and fuzzing keep the lines instead).

#include <functional>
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

} // namespace keyconv
