// SPDX-License-Identifier: MIT
#include "platform/warninglog.h"

#include "platform/standarderror.h"

namespace keyconv {

WarningLog::WarningLog() : m_terminal(standardErrorIsTerminal()) {}

void WarningLog::write(std::string_view line) const
{
    if (m_sink) {
        m_sink(line);
        return;
    }
    // The line is escaped with LineFeeds::Escaped, so its own line feeds show as \x0a; the closing
    // one is added unescaped.
    if (m_terminal)
        gatherStandardError({escapeControlBytes(line), "\n"});
    else
        gatherStandardError({line, "\n"});
}

} // namespace keyconv
