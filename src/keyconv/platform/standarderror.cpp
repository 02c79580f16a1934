#include "platform/standarderror.h"

#include <unistd.h>

#include "platform/posix.h"

namespace keyconv {

void writeStandardError(std::string_view bytes) { posix::writeAll(STDERR_FILENO, bytes); }

} // namespace keyconv
