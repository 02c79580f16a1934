#include "platform/warninglog.h"

#include <cerrno>
#include <unistd.h>

namespace keyconv {

void writeStandardError(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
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
