// SPDX-License-Identifier: MIT
#pragma once
// The command line of xkb2zmap.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xkb2zmap {

// A layout as the command line names it: "de", or "ch(fr)" for a variant.
struct LayoutName {
    std::string layout;
    std::string variant;
    bool operator==(const LayoutName &) const = default;
};

// Splits "layout(variant)"; a name without parentheses is a layout alone.
// nullopt when the parentheses are not one pair closing the name.
std::optional<LayoutName> parseLayoutName(std::string_view word);

struct Options {
    enum class Action { Convert, Batch, List, Help, Version };
    enum class ComposeSource { Default, File, Locale, None };
    enum class Listing { Layouts, Models, Options };

    Action action = Action::Convert;
    bool header = false;
    bool verbose = false;
    std::string model = "pc105";
    bool model_given = false;
    std::string variant;
    std::string options;
    ComposeSource compose = ComposeSource::Default;
    std::string compose_file;
    std::string locale;
    std::optional<std::string> locale_dir;
    std::optional<std::string> keymap_file;
    // Convert the system's keyboard: model, layout, variant and options
    // from this keyboard configuration file.
    std::optional<std::string> keyboard_file;
    std::optional<std::string> xkb_root;
    // The wall-clock and processor time that compiling one layout may take.
    unsigned time_limit = 30;
    // Batch: the layouts converted at once; 0 for one per processor online.
    unsigned jobs = 0;
    // Convert: the layout (empty for a keymap file named by itself) and the
    // output.
    std::string layout;
    std::string output;
    // Batch: the directory, and the pairs named (none with --all).
    std::string directory;
    bool all = false;
    std::vector<LayoutName> batch;
    Listing listing = Listing::Layouts;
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
