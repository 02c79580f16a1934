#include "platform/warninglog.h"

#include <string>

#include "platform/standarderror.h"

namespace keyconv {

void WarningLog::write(std::string_view line) const
{
    if (m_sink) {
        m_sink(line);
        return;
    }
    std::string full(line);
    full += '\n';
    writeStandardError(full);
}

} // namespace keyconv
