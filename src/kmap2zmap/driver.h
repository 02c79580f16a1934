// SPDX-License-Identifier: MIT
#pragma once
// The run of kmap2zmap: keyconv's run sequence, statuses and messages, with
// the command line, the symbols and the reading of kmap2zmap.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/warninglog.h"

namespace kmap2zmap {

// Exit statuses, as keyconv's.
enum Status : int {
    StatusOk = 0,
    StatusUsage = 1,
    StatusUnreadable = 2,  // an input cannot be opened
    StatusUnwritable = 3,  // the output cannot be opened for writing
    StatusNoKeys = 4,      // the first input defines no key; or with --strict, a loss
    StatusWriteFailed = 5,
};

// Where the text of a run goes. `out` reports whether the bytes were taken;
// `err` takes messages, `warnings` the warning lines.
struct Streams {
    std::function<bool(std::string_view)> out;
    std::function<void(std::string_view)> err;
    keyconv::WarningLog warnings;
    // Standard output was open when the program started: when it was closed,
    // what goes there (also an output "-") is lost, a failure to write.
    bool output_open = true;
};
Streams standardStreams(bool output_open);

// Runs kmap2zmap. `args` holds the command-line words, the program name
// first; a keymap given by its bare name is looked for in `keymap_dirs`.
// The result is the exit status.
int runKmap2zmap(const std::vector<std::string> &args, const Streams &streams,
                 const std::vector<std::string> &keymap_dirs);

} // namespace kmap2zmap
