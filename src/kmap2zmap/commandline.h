// SPDX-License-Identifier: MIT
#pragma once
// The command line of kmap2zmap.

#include <optional>
#include <string>
#include <vector>

namespace kmap2zmap {

struct Options {
    enum class Action { Convert, Help, Version };

    Action action = Action::Convert;
    bool header = false;
    bool quiet = false;
    bool verbose = false;
    bool strict = false;
    bool default_compose = true;
    std::vector<std::string> include_dirs;
    // As given: "-" stands for standard input, or standard output.
    std::vector<std::string> inputs;
    std::string output;
};

// The result of reading the command line: the options, or what is wrong
// with it (a usage error).
struct ParsedCommandLine {
    std::optional<Options> options;
    std::string error;
};

// `args` holds the command-line words, the program name first. Options may
// stand anywhere before "--"; "-" alone is a file name.
ParsedCommandLine parseCommandLine(const std::vector<std::string> &args);

// The usage text, for standard error on a usage error and standard output
// for --help.
extern const char *const UsageText;

} // namespace kmap2zmap
