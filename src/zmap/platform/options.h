// SPDX-License-Identifier: MIT
#pragma once
// Command-line options, read by the C library's getopt_long as the usual
// tools read theirs: long options and their unambiguous abbreviations,
// bundled short options ("-qI dir"), "--name=value" and "--name value",
// and "--" at the end of the options. The words are read in the order
// given, options and arguments mixed: nothing is moved.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keyconv {

// One option a program accepts.
struct OptionSpec {
    enum class Value { None, Required, Optional };
    int id;                  // the program's own name for it
    std::string_view name;   // the long name without "--"
    char short_name = 0;     // 0 for none
    Value value = Value::None;
};

// One thing found on the command line.
struct OptionWord {
    enum class Kind {
        Option,        // `id`, with `value` when one was given
        Argument,      // a word that is no option, in `value`
        Unknown,       // `name` as written: "--bogus", "-x"
        Ambiguous,     // `name` as written, the options it may mean in `candidates`
        MissingValue,  // option `id`, as `name` says it, needs a value and has none
        UnwantedValue, // option `id` takes no value and was given one
    };
    Kind kind;
    int id = 0;
    // The option as written for the two of Unknown and Ambiguous; otherwise
    // as "--model" or "-I", in the form it was given.
    std::string name;
    std::optional<std::string> value;
    std::vector<std::string> candidates;
};

// Reads `args` (the program name first) against `options`; what follows a
// usage error is read on as well. Not reentrant: getopt_long keeps its
// state in the C library.
std::vector<OptionWord> readOptions(const std::vector<std::string> &args,
                                    std::span<const OptionSpec> options);

// The message for the usage errors that every program words the same way:
// an unknown or ambiguous option, or a value where none belongs.
std::string optionError(const OptionWord &word);

} // namespace keyconv
