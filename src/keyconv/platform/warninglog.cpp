// SPDX-License-Identifier: MIT
#include "platform/warninglog.h"

#include <string>

#include "platform/standarderror.h"

namespace keyconv {

WarningLog::WarningLog() : m_terminal(standardErrorIsTerminal()) {}

void WarningLog::write(std::string_view line) const
{
    if (m_sink) {
        m_sink(line);
        return;
    }
    // A line that fits goes out with its line feed in one write, without a
    // copy on the heap.
    if (!m_terminal && line.size() < StandardErrorBuffer) {
        writeStandardError({line, "\n"});
        return;
    }
    std::string full = m_terminal ? escapeControlBytes(line) : std::string(line);
    full += '\n';
    writeStandardError(full);
}

} // namespace keyconv
