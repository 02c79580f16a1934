// SPDX-License-Identifier: MIT
// Reading the command line: options may stand anywhere before "--", each
// value in the following word.
#include "commandline.h"

#include <string_view>

namespace xkb2zmap {

const char *const UsageText =
    "Usage: xkb2zmap [--header] [--model M] [--variant V] [--options O]\n"
    "                [--compose FILE | --locale NAME | --no-compose]\n"
    "                [--keymap FILE.xkb] [--xkb-root DIR] [--verbose] <layout> <zmap>\n"
    "       xkb2zmap [--xkb-root DIR] --list\n"
    "       xkb2zmap --help | --version\n"
    "  --header     write Zv's default compiled-in keymap header instead of a zmap\n"
    "  --model      keyboard model (default pc105)\n"
    "  --variant    layout variant\n"
    "  --options    XKB options, separated by commas\n"
    "  --compose    take compose rules from this Compose file\n"
    "  --locale     take compose rules from this locale's Compose file\n"
    "               (default: C.UTF-8's, when there is one)\n"
    "  --no-compose write no compose rules\n"
    "  --keymap     compile this keymap file instead of the named layout\n"
    "  --xkb-root   XKB data directory instead of the system's\n"
    "  --verbose    also list the keys that no console has\n"
    "  --list       list the layouts and variants of the XKB data\n";

ParsedCommandLine parseCommandLine(const std::vector<std::string> &args)
{
    Options o;
    std::vector<std::string> positional;
    bool compose_given = false;
    bool names_given = false;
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
        // Options with a value take the next word, whatever it is.
        auto value = [&](std::string &into) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        auto compose = [&](Options::ComposeSource source) {
            if (compose_given)
                return false;
            compose_given = true;
            o.compose = source;
            return true;
        };
        bool ok = true;
        if (arg == "--header") {
            o.header = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--list") {
            o.action = Options::Action::List;
        } else if (arg == "--help") {
            o.action = Options::Action::Help;
        } else if (arg == "--version") {
            o.action = Options::Action::Version;
        } else if (arg == "--model") {
            ok = value(o.model);
            names_given = true;
        } else if (arg == "--variant") {
            ok = value(o.variant);
            names_given = true;
        } else if (arg == "--options") {
            ok = value(o.options);
            names_given = true;
        } else if (arg == "--compose") {
            ok = value(o.compose_file);
            if (ok && !compose(Options::ComposeSource::File))
                return fail("only one of --compose, --locale and --no-compose may be given");
        } else if (arg == "--locale") {
            ok = value(o.locale);
            if (ok && !compose(Options::ComposeSource::Locale))
                return fail("only one of --compose, --locale and --no-compose may be given");
        } else if (arg == "--no-compose") {
            if (!compose(Options::ComposeSource::None))
                return fail("only one of --compose, --locale and --no-compose may be given");
        } else if (arg == "--keymap") {
            o.keymap_file.emplace();
            ok = value(*o.keymap_file);
        } else if (arg == "--xkb-root") {
            o.xkb_root.emplace();
            ok = value(*o.xkb_root);
        } else {
            return fail("unknown option '" + arg + "'");
        }
        if (!ok)
            return fail("option '" + arg + "' needs a value");
    }

    if (o.action == Options::Action::Help || o.action == Options::Action::Version)
        return {o, {}};
    if (o.action == Options::Action::List) {
        if (!positional.empty())
            return fail("--list takes no layout and no output");
        return {o, {}};
    }
    if (positional.size() != 2)
        return fail(positional.size() < 2 ? "a layout and an output file are needed"
                                          : "too many arguments");
    if (o.keymap_file && names_given)
        return fail("--keymap cannot be combined with --model, --variant or --options");
    o.layout = positional[0];
    o.output = positional[1];
    return {o, {}};
}

} // namespace xkb2zmap
