#include "platform/standarderror.h"

#include <unistd.h>

#include "platform/posix.h"

namespace keyconv {

void writeStandardError(std::string_view bytes) { posix::writeAll(STDERR_FILENO, bytes); }

void writeStandardError(std::initializer_list<std::string_view> pieces)
{
    char buffer[4096];
    std::size_t used = 0;
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            if (used == sizeof buffer) {
                writeStandardError(std::string_view(buffer, used));
                used = 0;
            }
            const std::size_t n = piece.copy(buffer + used, sizeof buffer - used);
            used += n;
            piece.remove_prefix(n);
        }
    }
    if (used > 0)
        writeStandardError(std::string_view(buffer, used));
}

} // namespace keyconv
