// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace keyconv {

// Runs one conversion. `args` holds the command-line words, the program name
// first. Returns the exit status; messages go to standard error.
int runKeyconv(const std::vector<std::string> &args);

} // namespace keyconv
