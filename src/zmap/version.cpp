// SPDX-License-Identifier: MIT
#include "version.h"

namespace keyconv {

std::string versionLine(std::string_view program)
{
    return std::string(program) + " (keyconv) " KEYCONV_VERSION "\n";
}

} // namespace keyconv
