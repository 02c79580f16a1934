// SPDX-License-Identifier: MIT
#include "platform/options.h"

#include <getopt.h>

namespace keyconv {

namespace {

// getopt_long's val for an option without a short name: above every char.
constexpr int LongOnly = 256;

// Maps the spec's value kind to getopt_long's has_arg constant; the final return covers values
// outside the enumerators.
int valueKind(OptionSpec::Value value)
{
    switch (value) {
    case OptionSpec::Value::None:
        return no_argument;
    case OptionSpec::Value::Required:
        return required_argument;
    case OptionSpec::Value::Optional:
        return optional_argument;
    }
    return no_argument;
}

// The long options that `word` ("--ver" or "--ver=x") abbreviates.
std::vector<std::string> longCandidates(std::string_view word, std::span<const OptionSpec> options)
{
    // For example, "--ver=x" gives the prefix "ver", which matches both "--verbose" and
    // "--version".
    std::string_view prefix = word.substr(2);
    prefix = prefix.substr(0, prefix.find('='));
    std::vector<std::string> found;
    for (const OptionSpec &o : options) {
        if (!o.name.empty() && o.name.starts_with(prefix))
            found.push_back("--" + std::string(o.name));
    }
    return found;
}

} // namespace

// Builds a short option string and a long option table from the specs, runs getopt_long over a
// copy of the words, and turns each result into an OptionWord. Faults become words of their own
// instead of ending the scan, and arguments keep their place among the options.
std::vector<OptionWord> readOptions(const std::vector<std::string> &args,
                                    std::span<const OptionSpec> options)
{
    // "-": the words come in their order, arguments as value 1, whatever
    // POSIXLY_CORRECT says. ":": a missing value is told apart from an
    // unknown option.
    std::string short_options = "-:";
    // The long names end in a zero byte in copies of their own.
    std::vector<std::string> names;
    // long_options keeps c_str() pointers into these strings; reserving room first means no
    // reallocation moves them while the table is built.
    names.reserve(options.size());
    std::vector<option> long_options;
    std::vector<int> vals;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const OptionSpec &o = options[i];
        // A short option's val is its character; a long-only option gets 256 plus its index, so
        // the third spec without a short name gets 258. specOf maps a val back to its spec through
        // vals.
        const int val = o.short_name ? static_cast<unsigned char>(o.short_name)
                                     : LongOnly + static_cast<int>(i);
        vals.push_back(val);
        if (o.short_name) {
            // For example, a short option o that requires a value adds "o:", and one whose value
            // is optional adds "o::".
            short_options += o.short_name;
            if (o.value == OptionSpec::Value::Required)
                short_options += ':';
            else if (o.value == OptionSpec::Value::Optional)
                short_options += "::";
        }
        if (!o.name.empty()) {
            names.emplace_back(o.name);
            long_options.push_back({names.back().c_str(), valueKind(o.value), nullptr, val});
        }
    }
    // The all-zero entry ends the table for getopt_long.
    long_options.push_back({nullptr, 0, nullptr, 0});
    // getopt_long takes non-const char pointers, so it works on a copy rather than on the caller's
    // strings. The first word is skipped as the program name.
    std::vector<std::string> words = args;
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    auto specOf = [&](int val) -> const OptionSpec * {
        for (std::size_t i = 0; i < vals.size(); ++i) {
            if (vals[i] == val)
                return &options[i];
        }
        return nullptr;
    };
    auto nameOf = [](const OptionSpec &o, bool long_form) {
        if (long_form || !o.short_name)
            return "--" + std::string(o.name);
        return std::string("-") + o.short_name;
    };

    std::vector<OptionWord> found;
    opterr = 0;
    optind = 0; // starts getopt afresh
    for (;;) {
        int long_index = -1; // set for a long option read without fault
        const int c = getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(),
                                  &long_index);
        if (c == -1)
            break;
        // Each word that is no option comes back as 1, because of the leading "-".
        if (c == 1) {
            found.push_back({OptionWord::Kind::Argument, 0, {}, std::string(optarg), {}});
            continue;
        }
        if (c == ':') {
            // The word getopt stepped over last is the option, or the
            // bundle of short options that ends in it.
            const OptionSpec *o = specOf(optopt);
            // Decides which spelling to report: "--out" given without a value is reported as
            // "--out", and "-o" as "-o".
            const bool long_form = std::string_view(words[std::size_t(optind - 1)]).starts_with("--");
            found.push_back({OptionWord::Kind::MissingValue, o ? o->id : 0,
                             o ? nameOf(*o, long_form) : "", {}, {}});
            continue;
        }
        // Three cases: a known optopt is a long option that was given "=value" although it takes
        // none; an unknown optopt is a short character with no spec; an optopt of 0 is a long word
        // that matched no name, or more than one, read back from the word just stepped over.
        if (c == '?') {
            const OptionSpec *o = optopt ? specOf(optopt) : nullptr;
            if (o) {
                // A known option refused for the value it was given after
                // "=": a long one.
                found.push_back({OptionWord::Kind::UnwantedValue, o->id, nameOf(*o, true), {}, {}});
            } else if (optopt) {
                found.push_back({OptionWord::Kind::Unknown, 0,
                                 std::string("-") + static_cast<char>(optopt), {}, {}});
            } else {
                const std::string &word = words[std::size_t(optind - 1)];
                std::string name = word.substr(0, word.find('='));
                std::vector<std::string> candidates = longCandidates(word, options);
                // More than one matching name makes the word ambiguous, and the matches are
                // listed.
                const auto kind = candidates.size() > 1 ? OptionWord::Kind::Ambiguous
                                                        : OptionWord::Kind::Unknown;
                found.push_back({kind, 0, std::move(name), {}, std::move(candidates)});
            }
            continue;
        }
        const OptionSpec *o = specOf(c);
        if (!o)
            continue;
        std::optional<std::string> value;
        // optarg is null when no value was given, so a left-out optional value becomes nullopt.
        // long_index >= 0 reports the long spelling even for an option that also has a short name.
        if (optarg)
            value = std::string(optarg);
        found.push_back(
            {OptionWord::Kind::Option, o->id, nameOf(*o, long_index >= 0), std::move(value), {}});
    }
    // Words that getopt_long left unread, such as those after "--", are arguments in their order.
    for (int i = optind; i < argc; ++i)
        found.push_back({OptionWord::Kind::Argument, 0, {}, words[std::size_t(i)], {}});
    return found;
}

// Gives an error message for each fault kind and an empty string for an option or an argument. For
// example, Unknown "-x" gives "unknown option '-x'".
std::string optionError(const OptionWord &word)
{
    switch (word.kind) {
    case OptionWord::Kind::Unknown:
        return "unknown option '" + word.name + "'";
    case OptionWord::Kind::Ambiguous: {
        // For example, "option '--ver' is ambiguous: --verbose --version".
        std::string text = "option '" + word.name + "' is ambiguous:";
        for (const std::string &c : word.candidates)
            text += " " + c;
        return text;
    }
    case OptionWord::Kind::MissingValue:
        return "option '" + word.name + "' needs a value";
    case OptionWord::Kind::UnwantedValue:
        return "option '" + word.name + "' takes no value";
    case OptionWord::Kind::Option:
    case OptionWord::Kind::Argument:
        break;
    }
    return {};
}

} // namespace keyconv
