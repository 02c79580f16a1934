#include "platform/warninglog.h"

#include <unistd.h>

#include "platform/posix.h"

namespace keyconv {

void writeStandardError(std::string_view bytes)
{
    posix::writeAll(STDERR_FILENO, bytes);
}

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
