// SPDX-License-Identifier: MIT
#pragma once
// The run of xkb2zmap: command line, loading, conversion, warnings, output.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xkb2zmap {

// Exit statuses, as keyconv's.
enum Status : int {
    StatusOk = 0,
    StatusUsage = 1,
    StatusUnreadable = 2,    // XKB data, keymap file or Compose file not readable
    StatusUnwritable = 3,    // the output cannot be opened for writing
    StatusUnknownNames = 4,  // unknown layout, variant, model or option; does not compile
    StatusWriteFailed = 5,
};

// Where the text of a run goes. `out` reports whether the bytes were taken.
struct Streams {
    std::function<bool(std::string_view)> out;
    std::function<void(std::string_view)> err;
};
Streams standardStreams();

// Runs xkb2zmap. `args` holds the command-line words, the program name
// first. The result is the exit status.
int runXkb2zmap(const std::vector<std::string> &args, const Streams &streams);

} // namespace xkb2zmap
