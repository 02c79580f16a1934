// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "platform/options.h"

namespace kmap2zmap {

// Printed after every usage error and, on its own, for --help. Every option it lists has an entry
// in Accepted below.
const char *const UsageText =
    "Usage: kmap2zmap [--header] [-I DIR]... [-q | --verbose] [--strict]\n"
    "                 [--no-default-compose] <kmap> [<kmap> ...] <zmap>\n"
    "       kmap2zmap --help | --version\n"
    "  --header             write Zv's default compiled-in keymap header instead of a zmap\n"
    "  -I DIR               look for included files in DIR too, after the usual places\n"
    "  -q, --quiet          show only the warnings that lose a character\n"
    "  --verbose            name each console-only action left out\n"
    "  --strict             fail (status 4) when a character is lost\n"
    "  --no-default-compose give a keymap with dead keys and no compose rules none\n"
    "A <kmap> of - is standard input, a <zmap> of - standard output. A <kmap> that\n"
    "names no file is looked for in the system's keymap directories.\n";

namespace {

// These are the ids that readOptions returns in OptionWord::id. The switch in parseCommandLine
// turns each one into an Options field.
enum Id { Header, Include, Quiet, Verbose, Strict, NoDefaultCompose, Help, Version };

// Only -I takes a value, and it has no long form, so a MissingValue word can only come from -I. Of
// the other options, only --quiet also has a short spelling.
constexpr keyconv::OptionSpec Accepted[] = {
    {Header, "header"},
    {Include, "", 'I', keyconv::OptionSpec::Value::Required},
    {Quiet, "quiet", 'q'},
    {Verbose, "verbose"},
    {Strict, "strict"},
    {NoDefaultCompose, "no-default-compose"},
    {Help, "help"},
    {Version, "version"},
};

} // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string> &args)
{
    Options o;
    std::vector<std::string> positional;
    auto fail = [](std::string why) { return ParsedCommandLine{std::nullopt, std::move(why)}; };

    for (const keyconv::OptionWord &word : keyconv::readOptions(args, Accepted)) {
        using Kind = keyconv::OptionWord::Kind;
        // Words that are not options are kept in the order given. Once the loop ends, the last one
        // becomes the output and the others the inputs.
        if (word.kind == Kind::Argument) {
            positional.push_back(*word.value);
            continue;
        }
        if (word.kind == Kind::MissingValue)
            return fail("option '-I' needs a directory");
        // Any other kind of word, such as an unknown option, fails with the text optionError gives
        // for it.
        if (word.kind != Kind::Option)
            return fail(keyconv::optionError(word));
        switch (word.id) {
        case Header:
            o.header = true;
            break;
        case Include:
            // An empty directory, as in -I "", is refused with the same message as a missing one.
            if (word.value->empty())
                return fail("option '-I' needs a directory");
            o.include_dirs.push_back(*word.value);
            break;
        case Quiet:
            o.quiet = true;
            break;
        case Verbose:
            o.verbose = true;
            break;
        case Strict:
            o.strict = true;
            break;
        case NoDefaultCompose:
            o.default_compose = false;
            break;
        // Help and Version only set the action. When both are given, the later one wins, and the
        // words after it are still checked.
        case Help:
            o.action = Options::Action::Help;
            break;
        case Version:
            o.action = Options::Action::Version;
            break;
        default:
            break;
        }
    }

    // --help and --version need no files, so the check on positional words is skipped for them.
    if (o.action != Options::Action::Convert)
        return {o, {}};
    if (positional.size() < 2)
        return fail("a keymap and an output file are needed");
    // For example, "us de out.zmap" gives the inputs us and de, read in that order, and the output
    // out.zmap.
    o.output = positional.back();
    positional.pop_back();
    o.inputs = std::move(positional);
    return {o, {}};
}

} // namespace kmap2zmap
