// SPDX-License-Identifier: MIT
// Reading the command line: options may stand anywhere before "--", each
// value in the following word or after "=" in the same word.
#include "commandline.h"

#include <charconv>

#include "keyboardfile.h"

namespace xkb2zmap {

const char *const UsageText =
    "Usage: xkb2zmap [OPTIONS] <layout>[(<variant>)] <zmap>\n"
    "       xkb2zmap [OPTIONS] --keymap FILE.xkb [<name>] <zmap>\n"
    "       xkb2zmap [OPTIONS] --system [--keyboard-file FILE] <zmap>\n"
    "       xkb2zmap [OPTIONS] --all DIR\n"
    "       xkb2zmap [OPTIONS] --batch DIR <layout>[(<variant>)]...\n"
    "       xkb2zmap [--xkb-root DIR] --list [layouts | models | options]\n"
    "       xkb2zmap --help | --version\n"
    "  --header       write Zv's default compiled-in keymap header instead of a zmap\n"
    "  --model M      keyboard model (default pc105)\n"
    "  --variant V    layout variant, also written as layout(variant)\n"
    "  --options O    XKB options, separated by commas\n"
    "  --compose F    take compose rules from this Compose file\n"
    "  --locale NAME  take compose rules from this locale's Compose file\n"
    "                 (default: C.UTF-8's, when there is one)\n"
    "  --no-compose   write no compose rules\n"
    "  --locale-dir D X locale directory instead of the system's\n"
    "  --keymap F     compile this keymap file instead of a named layout\n"
    "  --system       convert the keyboard this system uses, as /etc/default/keyboard\n"
    "                 sets it (model, layout, variant, options)\n"
    "  --keyboard-file F  with --system, read this file instead\n"
    "  --xkb-root D   XKB data directory instead of the system's\n"
    "  --time-limit S seconds that compiling one layout may take (default 30)\n"
    "  --verbose      also list the keys that no console has\n"
    "  --all DIR      convert every layout and variant of the XKB data into DIR\n"
    "  --batch DIR    convert the layouts named into DIR\n"
    "  --list         list layouts and variants (default), models or options\n"
    "  -h, --help     print this text\n";

std::optional<LayoutName> parseLayoutName(std::string_view word)
{
    const std::size_t open = word.find('(');
    if (open == std::string_view::npos) {
        if (word.find(')') != std::string_view::npos)
            return std::nullopt;
        return LayoutName{std::string(word), {}};
    }
    const std::string_view variant = word.substr(open + 1);
    if (open == 0 || variant.size() < 2 || variant.back() != ')'
        || variant.substr(0, variant.size() - 1).find_first_of("()") != std::string_view::npos)
        return std::nullopt;
    return LayoutName{std::string(word.substr(0, open)),
                      std::string(variant.substr(0, variant.size() - 1))};
}

namespace {

constexpr unsigned LongestTimeLimit = 86400;

bool parseSeconds(std::string_view text, unsigned &seconds)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0
        || value > LongestTimeLimit)
        return false;
    seconds = value;
    return true;
}

bool parseListing(std::string_view word, Options::Listing &listing)
{
    if (word == "layouts")
        listing = Options::Listing::Layouts;
    else if (word == "models")
        listing = Options::Listing::Models;
    else if (word == "options")
        listing = Options::Listing::Options;
    else
        return false;
    return true;
}

// What the words other than options mean for each action.
std::string placeArguments(Options &o, const std::vector<std::string> &positional, bool listing_given,
                           bool variant_given)
{
    switch (o.action) {
    case Options::Action::Help:
    case Options::Action::Version:
        return {};
    case Options::Action::List:
        if (o.keyboard_file)
            return "--system cannot be combined with --list";
        if (positional.empty())
            return {};
        if (positional.size() > 1 || listing_given || !parseListing(positional[0], o.listing))
            return "--list takes one of layouts, models and options";
        return {};
    case Options::Action::Batch:
        if (o.keyboard_file)
            return "--system cannot be combined with --all or --batch";
        if (o.keymap_file)
            return "--keymap cannot be combined with --all or --batch";
        if (variant_given)
            return "--variant cannot be combined with --all or --batch: name layout(variant)";
        if (o.directory.empty())
            return std::string(o.all ? "--all" : "--batch") + " needs a directory";
        if (o.all) {
            if (!positional.empty())
                return "--all takes no layout names";
            return {};
        }
        if (positional.empty())
            return "--batch needs at least one layout";
        for (const std::string &word : positional) {
            const auto name = parseLayoutName(word);
            if (!name || name->layout.empty())
                return "'" + word + "' is not a layout or layout(variant)";
            o.batch.push_back(*name);
        }
        return {};
    case Options::Action::Convert:
        break;
    }
    if (o.keyboard_file) {
        if (o.keymap_file || variant_given || o.model_given || !o.options.empty())
            return "--system reads the model, layout, variant and options from the keyboard "
                   "configuration; it cannot be combined with --keymap, --model, --variant or "
                   "--options";
        if (positional.size() != 1)
            return positional.empty() ? "an output file is needed"
                                      : "--system takes the output file alone, no layout";
        o.output = positional.back();
        return {};
    }
    const std::size_t needed = o.keymap_file ? 1 : 2;
    if (positional.size() < needed)
        return o.keymap_file ? "an output file is needed" : "a layout and an output file are needed";
    if (positional.size() > 2)
        return "too many arguments";
    o.output = positional.back();
    if (o.keymap_file) {
        if (variant_given || o.model_given || !o.options.empty())
            return "--keymap cannot be combined with --model, --variant or --options";
        // The name only stands for the keymap in messages.
        o.layout = positional.size() == 2 ? positional[0] : *o.keymap_file;
        return {};
    }
    const auto name = parseLayoutName(positional[0]);
    if (!name)
        return "'" + positional[0] + "' is not a layout or layout(variant)";
    if (!name->variant.empty() && variant_given)
        return "the variant is given twice: in '" + positional[0] + "' and by --variant";
    o.layout = name->layout;
    if (!name->variant.empty())
        o.variant = name->variant;
    return {};
}

} // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string> &args)
{
    Options o;
    std::vector<std::string> positional;
    bool compose_given = false;
    bool variant_given = false;
    bool listing_given = false;
    bool batch_given = false;
    bool help = false;
    bool version = false;
    bool list = false;
    bool system = false;
    auto fail = [](std::string why) { return ParsedCommandLine{std::nullopt, std::move(why)}; };

    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--") {
            positional.insert(positional.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        // "--name=value" or "--name value": the value is the next word,
        // whatever it is.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const std::optional<std::string> inline_value =
            equals == std::string::npos ? std::nullopt : std::optional(arg.substr(equals + 1));
        std::string value;
        auto takeValue = [&] {
            if (inline_value) {
                value = *inline_value;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        auto compose = [&](Options::ComposeSource source) {
            if (compose_given)
                return false;
            compose_given = true;
            o.compose = source;
            return true;
        };
        auto batch = [&](bool all) {
            if (batch_given)
                return false;
            batch_given = true;
            o.all = all;
            o.directory = value;
            return true;
        };
        const auto MoreThanOneSource = "only one of --compose, --locale and --no-compose may be given";

        // Options without a value.
        if (name == "--header" || name == "--verbose" || name == "--no-compose" || name == "--help"
            || name == "-h" || name == "--version" || name == "--system") {
            if (inline_value)
                return fail("option '" + name + "' takes no value");
            if (name == "--header")
                o.header = true;
            else if (name == "--verbose")
                o.verbose = true;
            else if (name == "--no-compose" && !compose(Options::ComposeSource::None))
                return fail(MoreThanOneSource);
            else if (name == "--help" || name == "-h")
                help = true;
            else if (name == "--version")
                version = true;
            else if (name == "--system")
                system = true;
            continue;
        }
        // --list takes its value only after "=": a following word is one of
        // the arguments, checked once they are all known.
        if (name == "--list") {
            list = true;
            if (inline_value) {
                if (!parseListing(*inline_value, o.listing))
                    return fail("--list takes one of layouts, models and options");
                listing_given = true;
            }
            continue;
        }
        static const char *const WithValue[] = {"--model",  "--variant",    "--options", "--compose",
                                                "--locale", "--locale-dir", "--keymap",  "--xkb-root",
                                                "--all",    "--batch",      "--time-limit",
                                                "--keyboard-file"};
        bool known = false;
        for (const char *candidate : WithValue)
            known = known || name == candidate;
        if (!known)
            return fail("unknown option '" + name + "'");
        if (!takeValue())
            return fail("option '" + name + "' needs a value");
        if (name == "--model") {
            o.model = value;
            o.model_given = true;
        } else if (name == "--variant") {
            o.variant = value;
            variant_given = true;
        } else if (name == "--options") {
            o.options = value;
        } else if (name == "--compose") {
            o.compose_file = value;
            if (!compose(Options::ComposeSource::File))
                return fail(MoreThanOneSource);
        } else if (name == "--locale") {
            o.locale = value;
            if (!compose(Options::ComposeSource::Locale))
                return fail(MoreThanOneSource);
        } else if (name == "--locale-dir") {
            o.locale_dir = value;
        } else if (name == "--keymap") {
            o.keymap_file = value;
        } else if (name == "--keyboard-file") {
            o.keyboard_file = value;
        } else if (name == "--xkb-root") {
            o.xkb_root = value;
        } else if (name == "--time-limit") {
            if (!parseSeconds(value, o.time_limit))
                return fail("--time-limit takes a whole number of seconds from 1 to "
                            + std::to_string(LongestTimeLimit));
        } else if (!batch(name == "--all")) {
            return fail("only one of --all and --batch may be given");
        }
    }

    // --keyboard-file names the file that --system reads.
    if (system && !o.keyboard_file)
        o.keyboard_file = std::string(SystemKeyboardFile);
    // --help and --version win over everything else.
    if (list && batch_given && !help && !version)
        return fail("--list cannot be combined with --all or --batch");
    o.action = help       ? Options::Action::Help
               : version  ? Options::Action::Version
               : list     ? Options::Action::List
               : batch_given ? Options::Action::Batch
                          : Options::Action::Convert;
    if (std::string error = placeArguments(o, positional, listing_given, variant_given); !error.empty())
        return fail(error);
    return {o, {}};
}

} // namespace xkb2zmap
