// SPDX-License-Identifier: MIT
#pragma once
// The version line that every program of the project prints for --version.

#include <string>
#include <string_view>

namespace keyconv {

// "PROGRAM (keyconv) VERSION" and a line feed: the program, the project it
// belongs to and the project's version, which the build sets in one place.
std::string versionLine(std::string_view program);

} // namespace keyconv
