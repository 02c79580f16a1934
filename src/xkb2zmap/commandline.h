// SPDX-License-Identifier: MIT
#pragma once
// The command line of xkb2zmap.

#include <optional>
#include <string>
#include <vector>

namespace xkb2zmap {

struct Options {
    enum class Action { Convert, List, Help, Version };
    enum class ComposeSource { Default, File, Locale, None };

    Action action = Action::Convert;
    bool header = false;
    bool verbose = false;
    std::string model = "pc105";
    std::string variant;
    std::string options;
    ComposeSource compose = ComposeSource::Default;
    std::string compose_file;
    std::string locale;
    std::optional<std::string> keymap_file;
    std::optional<std::string> xkb_root;
    std::string layout;
    std::string output;
};

// The result of reading the command line: the options, or what is wrong
// with it (a usage error).
struct ParsedCommandLine {
    std::optional<Options> options;
    std::string error;
};

// `args` holds the command-line words, the program name first.
ParsedCommandLine parseCommandLine(const std::vector<std::string> &args);

// The usage text, for standard error on a usage error and standard output
// for --help.
extern const char *const UsageText;

} // namespace xkb2zmap
