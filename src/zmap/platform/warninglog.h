// SPDX-License-Identifier: MIT
#pragma once
// The warning log: one line per call on standard error, unless a sink is
// given (tests and fuzzing keep the lines instead). The lines are gathered
// and go out in large writes (see standarderror.h).
//
// Warnings quote tokens and file names from the sources. When standard error
// is a terminal, their control characters (C0, DEL and C1) are shown as
// "\xHH" so that a keymap cannot send escape sequences to the user's
// terminal; anywhere else (files, pipes, logs) the bytes go out exactly as
// they are.

#include <functional>
#include <string_view>

namespace keyconv {

class WarningLog {
public:
    using Sink = std::function<void(std::string_view line)>;

    // Writes to standard error; whether it is a terminal is looked at once.
    WarningLog();
    explicit WarningLog(Sink sink) : m_sink(std::move(sink)) {}

    // Writes `line` and ends it with a line feed.
    void write(std::string_view line) const;

private:
    Sink m_sink;
    bool m_terminal = false;
};

} // namespace keyconv
