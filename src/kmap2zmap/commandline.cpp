// SPDX-License-Identifier: MIT
#include "commandline.h"

namespace kmap2zmap {

const char *const UsageText =
    "Usage: kmap2zmap [--header] [-I DIR]... [-q] [--strict] [--no-default-compose]\n"
    "                 <kmap> [<kmap> ...] <zmap>\n"
    "       kmap2zmap --help | --version\n"
    "  --header             write Zv's default compiled-in keymap header instead of a zmap\n"
    "  -I DIR               look for included files in DIR too, after the usual places\n"
    "  -q, --quiet          show only the warnings that lose a character\n"
    "  --strict             fail (status 4) when a character is lost\n"
    "  --no-default-compose give a keymap with dead keys and no compose rules none\n"
    "A <kmap> of - is standard input, a <zmap> of - standard output. A <kmap> that\n"
    "names no file is looked for in the system's keymap directories.\n";

ParsedCommandLine parseCommandLine(const std::vector<std::string> &args)
{
    Options o;
    std::vector<std::string> positional;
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
        if (arg == "--header") {
            o.header = true;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--strict") {
            o.strict = true;
        } else if (arg == "--no-default-compose") {
            o.default_compose = false;
        } else if (arg == "--help") {
            o.action = Options::Action::Help;
        } else if (arg == "--version") {
            o.action = Options::Action::Version;
        } else if (arg.starts_with("-I")) {
            // -I DIR or -IDIR.
            if (arg.size() > 2) {
                o.include_dirs.push_back(arg.substr(2));
            } else if (i + 1 < args.size()) {
                o.include_dirs.push_back(args[++i]);
            } else {
                return fail("option '-I' needs a directory");
            }
            if (o.include_dirs.back().empty())
                return fail("option '-I' needs a directory");
        } else {
            return fail("unknown option '" + arg + "'");
        }
    }

    if (o.action != Options::Action::Convert)
        return {o, {}};
    if (positional.size() < 2)
        return fail("a keymap and an output file are needed");
    o.output = positional.back();
    positional.pop_back();
    o.inputs = std::move(positional);
    return {o, {}};
}

} // namespace kmap2zmap
