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
    std::string full = m_terminal ? escapeControlBytes(line) : std::string(line);
    full += '\n';
    writeStandardError(full);
}

} // namespace keyconv
