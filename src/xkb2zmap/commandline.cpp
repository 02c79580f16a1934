// SPDX-License-Identifier: MIT
// Reading the command line: options may stand anywhere before "--", each
// value in the following word or after "=" in the same word.
#include "commandline.h"

#include <charconv>

#include "keyboardfile.h"
#include "platform/options.h"

namespace xkb2zmap {

// The option lines are written by hand, and nothing ties them to the Accepted table below, so an
// option added there shows here only if it is also added here.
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
    "  -j, --jobs N   with --all and --batch, convert N layouts at once\n"
    "                 (default: one for each processor online)\n"
    "  --verbose      also list the keys that no console has\n"
    "  --all DIR      convert every layout and variant of the XKB data into DIR\n"
    "  --batch DIR    convert the layouts named into DIR\n"
    "  --list         list layouts and variants (default), models or options\n"
    "  -h, --help     print this text\n";

// The text before the first '(' is the layout, and the text between it and a final ')' is the
// variant. For example, "ch(fr)" gives {ch, fr}, while "(fr)", "ch()", "ch(fr)x", "de)" and
// "ch(a(b))" all give nullopt. An empty word gives an empty layout, which callers must refuse
// themselves.
std::optional<LayoutName> parseLayoutName(std::string_view word)
{
    const std::size_t open = word.find('(');
    if (open == std::string_view::npos) {
        if (word.find(')') != std::string_view::npos)
            return std::nullopt;
        return LayoutName{std::string(word), {}};
    }
    // The variant still carries its closing parenthesis here, so a size under 2 means "()" with
    // nothing inside.
    const std::string_view variant = word.substr(open + 1);
    if (open == 0 || variant.size() < 2 || variant.back() != ')'
        || variant.substr(0, variant.size() - 1).find_first_of("()") != std::string_view::npos)
        return std::nullopt;
    return LayoutName{std::string(word.substr(0, open)),
                      std::string(variant.substr(0, variant.size() - 1))};
}

namespace {

// This is the top of the --time-limit range, one day in seconds.
constexpr unsigned LongestTimeLimit = 86400;
// Far more children than any machine has processors for.
constexpr unsigned MostJobs = 1024;

// A whole number from 1 to `most`.
bool parseCount(std::string_view text, unsigned most, unsigned &count)
{
    unsigned value = 0;
    // from_chars takes no sign, space or prefix. A trailing character ("8x"), an empty text, "0",
    // a value over `most` and an overflow all fail, and `count` is left untouched when they do.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > most)
        return false;
    count = value;
    return true;
}

// The match is exact and case-sensitive. On a word it does not know, `listing` keeps its value and
// false is returned.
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
    // Returns an empty string on success, or the message of the first problem found. It fills
    // o.batch, o.output, o.layout and o.variant according to the action already chosen. Help and
    // Version ignore every other word.
    switch (o.action) {
    case Options::Action::Help:
    case Options::Action::Version:
        return {};
    case Options::Action::List:
        // o.keyboard_file is set by --system and also by --keyboard-file alone, so --keyboard-file
        // without --system is treated as --system throughout these checks.
        if (o.keyboard_file)
            return "--system cannot be combined with --list";
        if (positional.empty())
            return {};
        // A bare "--list models" arrives here as a positional word. "--list=models models" is
        // refused because listing_given shows the kind was already given after "=".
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
        // --all and --batch always take a value, but "--all=" gives an empty one, which is caught
        // here.
        if (o.directory.empty())
            return std::string(o.all ? "--all" : "--batch") + " needs a directory";
        if (o.all) {
            if (!positional.empty())
                return "--all takes no layout names";
            return {};
        }
        if (positional.empty())
            return "--batch needs at least one layout";
        // Layouts are kept in command-line order, and a name given twice is kept twice.
        for (const std::string &word : positional) {
            const auto name = parseLayoutName(word);
            // The empty-layout test catches an empty word, which parseLayoutName accepts as a
            // layout with no variant.
            if (!name || name->layout.empty())
                return "'" + word + "' is not a layout or layout(variant)";
            o.batch.push_back(*name);
        }
        return {};
    case Options::Action::Convert:
        break;
    }
    // Convert with the system keyboard: the configuration file supplies everything except the
    // output file.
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
    // "FILE.xkb out.zmap" needs only the output, because the keymap file comes from --keymap; a
    // named layout needs both the layout and the output. Either form allows at most two words.
    const std::size_t needed = o.keymap_file ? 1 : 2;
    if (positional.size() < needed)
        return o.keymap_file ? "an output file is needed" : "a layout and an output file are needed";
    if (positional.size() > 2)
        return "too many arguments";
    // The output is always the last word. Setting it before the checks below does no harm, because
    // a failure discards o.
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
    // "de(nodeadkeys)" together with --variant is refused. "de" with --variant keeps the variant
    // the option already stored in o.variant, because only a non-empty variant from the word
    // overwrites it.
    if (!name->variant.empty() && variant_given)
        return "the variant is given twice: in '" + positional[0] + "' and by --variant";
    o.layout = name->layout;
    if (!name->variant.empty())
        o.variant = name->variant;
    return {};
}

} // namespace

namespace {

// Each Accepted entry carries one of these ids, and the switch in parseCommandLine dispatches on
// word.id.
enum Id {
    Header, Verbose, NoCompose, Help, Version, List, Model, Variant, OptionsId, Compose, Locale,
    LocaleDir, Keymap, XkbRoot, All, Batch, TimeLimit, Jobs, System, KeyboardFile
};

constexpr auto Required = keyconv::OptionSpec::Value::Required;
// Only --help and --jobs have one-letter forms, -h and -j. Flags take no value, and only --list
// takes an optional one.
constexpr keyconv::OptionSpec Accepted[] = {
    {Header, "header"},
    {Verbose, "verbose"},
    {NoCompose, "no-compose"},
    {Help, "help", 'h'},
    {Version, "version"},
    // --list takes its value only after "=": a following word is one of the
    // arguments, checked once they are all known.
    {List, "list", 0, keyconv::OptionSpec::Value::Optional},
    {Model, "model", 0, Required},
    {Variant, "variant", 0, Required},
    {OptionsId, "options", 0, Required},
    {Compose, "compose", 0, Required},
    {Locale, "locale", 0, Required},
    {LocaleDir, "locale-dir", 0, Required},
    {Keymap, "keymap", 0, Required},
    {XkbRoot, "xkb-root", 0, Required},
    {All, "all", 0, Required},
    {Batch, "batch", 0, Required},
    {TimeLimit, "time-limit", 0, Required},
    {Jobs, "jobs", 'j', Required},
    {System, "system"},
    {KeyboardFile, "keyboard-file", 0, Required},
};

} // namespace

// Works in two passes. First every word is read, and the parse stops at the first bad option or
// value. Then the action is chosen from the flags, and placeArguments interprets the positional
// words for that action.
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
    // Every failure returns no options, only the message.
    auto fail = [](std::string why) { return ParsedCommandLine{std::nullopt, std::move(why)}; };
    // Only one compose source may be chosen. A second --compose, --locale or --no-compose,
    // including a repeat of the same one, makes this return false.
    auto compose = [&](Options::ComposeSource source) {
        if (compose_given)
            return false;
        compose_given = true;
        o.compose = source;
        return true;
    };
    const auto MoreThanOneSource = "only one of --compose, --locale and --no-compose may be given";

    // readOptions yields positional arguments, recognised options, and other kinds that describe
    // malformed words.
    for (const keyconv::OptionWord &word : keyconv::readOptions(args, Accepted)) {
        using Kind = keyconv::OptionWord::Kind;
        if (word.kind == Kind::Argument) {
            positional.push_back(*word.value);
            continue;
        }
        // Any kind other than Argument or Option is an error, and optionError turns it into the
        // message.
        if (word.kind != Kind::Option)
            return fail(keyconv::optionError(word));
        // A value is the next word, whatever it is, or what follows "=".
        const std::string value = word.value.value_or("");
        // For the plain value options (--model, --variant, --options, --locale-dir, --keymap,
        // --xkb-root, --keyboard-file, --time-limit, --jobs), a repeat overwrites the earlier
        // value: "--model a --model b" leaves "b". The compose sources, --all and --batch refuse
        // repeats instead.
        switch (word.id) {
        case Header:
            o.header = true;
            break;
        case Verbose:
            o.verbose = true;
            break;
        case NoCompose:
            if (!compose(Options::ComposeSource::None))
                return fail(MoreThanOneSource);
            break;
        case Help:
            help = true;
            break;
        case Version:
            version = true;
            break;
        case List:
            list = true;
            // "--list=" has an empty value, which parseListing refuses.
            if (word.value) {
                if (!parseListing(value, o.listing))
                    return fail("--list takes one of layouts, models and options");
                listing_given = true;
            }
            break;
        case Model:
            o.model = value;
            o.model_given = true;
            break;
        case Variant:
            o.variant = value;
            variant_given = true;
            break;
        case OptionsId:
            o.options = value;
            break;
        case Compose:
            o.compose_file = value;
            if (!compose(Options::ComposeSource::File))
                return fail(MoreThanOneSource);
            break;
        case Locale:
            o.locale = value;
            if (!compose(Options::ComposeSource::Locale))
                return fail(MoreThanOneSource);
            break;
        case LocaleDir:
            o.locale_dir = value;
            break;
        case Keymap:
            o.keymap_file = value;
            break;
        case XkbRoot:
            o.xkb_root = value;
            break;
        case System:
            system = true;
            break;
        case KeyboardFile:
            o.keyboard_file = value;
            break;
        case TimeLimit:
            if (!parseCount(value, LongestTimeLimit, o.time_limit))
                return fail("--time-limit takes a whole number of seconds from 1 to "
                            + std::to_string(LongestTimeLimit));
            break;
        case Jobs:
            if (!parseCount(value, MostJobs, o.jobs))
                return fail("--jobs takes a whole number from 1 to " + std::to_string(MostJobs));
            break;
        case All:
        case Batch:
            if (batch_given)
                return fail("only one of --all and --batch may be given");
            batch_given = true;
            // --all and --batch share one case because they are the same action. `all` records
            // which one was given, and the directory is taken from whichever it was.
            o.all = word.id == All;
            o.directory = value;
            break;
        default:
            break;
        }
    }

    // --keyboard-file names the file that --system reads.
    if (system && !o.keyboard_file)
        o.keyboard_file = std::string(SystemKeyboardFile);
    // --help and --version win over everything else.
    if (list && batch_given && !help && !version)
        return fail("--list cannot be combined with --all or --batch");
    // Help outranks Version, Version outranks List, and List outranks Batch. For example, "--list
    // --help" prints help, and "--version --all d" prints the version.
    o.action = help       ? Options::Action::Help
               : version  ? Options::Action::Version
               : list     ? Options::Action::List
               : batch_given ? Options::Action::Batch
                          : Options::Action::Convert;
    // Positional words are checked only now, because their meaning depends on the action chosen
    // above.
    if (std::string error = placeArguments(o, positional, listing_given, variant_given); !error.empty())
        return fail(error);
    return {o, {}};
}

} // namespace xkb2zmap
