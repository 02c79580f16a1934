// SPDX-License-Identifier: MIT
#pragma once
// The run of xkb2zmap: command line, loading, conversion, warnings, output.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "status.h"

namespace xkb2zmap {

// Where the text of a run goes. `out` reports whether the bytes were taken.
struct Streams {
    std::function<bool(std::string_view)> out;
    std::function<void(std::string_view)> err;
    // Standard error is a terminal: bytes quoted from files are escaped in
    // messages, and a batch shows its progress.
    bool terminal = false;
    // Where the progress line goes, whose own control bytes redraw it in
    // place; null: to `err`.
    std::function<void(std::string_view)> progress = nullptr;
};

// Standard output and standard error. `output_open` is false when standard
// output was closed when the program started: what it should print is then
// lost, and that is a failure to write. On a terminal every message has its
// control characters escaped (whatever it quotes: a file, the library or
// the command line); only the progress line is written as it is.
Streams standardStreams(bool output_open);

// Runs xkb2zmap. `args` holds the command-line words, the program name
// first. The result is the exit status.
int runXkb2zmap(const std::vector<std::string> &args, const Streams &streams);

} // namespace xkb2zmap
