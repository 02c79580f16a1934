// SPDX-License-Identifier: MIT
// The command line: options with their values, the two arguments, and what
// is a usage error.
#include <gtest/gtest.h>

#include "commandline.h"

using xkb2zmap::Options;
using xkb2zmap::parseCommandLine;

namespace {

// Puts the program name in front of the words, as a real command line has it, so a test's first
// word lands at index 1; the loops below print args[1] to label a case. For example, argv({"us",
// "o"}) gives {"xkb2zmap", "us", "o"}.
std::vector<std::string> argv(std::initializer_list<const char *> words)
{
    std::vector<std::string> out = {"xkb2zmap"};
    out.insert(out.end(), words.begin(), words.end());
    return out;
}

// Options and the two arguments may be mixed: "de" stands between options and still becomes the
// layout, and "out.zmap" after --verbose becomes the output. The arguments are taken in the order
// they appear, wherever the options sit.
TEST(XkbCommandLine, ReadsOptionsAndArguments)
{
    const auto parsed = parseCommandLine(argv({"--header", "--model", "pc104", "--variant",
                                               "nodeadkeys", "de", "--options", "compose:ralt",
                                               "--verbose", "out.zmap"}));
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options &o = *parsed.options;
    EXPECT_TRUE(o.header);
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.model, "pc104");
    EXPECT_EQ(o.variant, "nodeadkeys");
    EXPECT_EQ(o.options, "compose:ralt");
    EXPECT_EQ(o.layout, "de");
    EXPECT_EQ(o.output, "out.zmap");
    // With none of --compose, --locale and --no-compose given, the compose source stays Default
    // and no keymap file is set.
    EXPECT_EQ(o.compose, Options::ComposeSource::Default);
    EXPECT_FALSE(o.keymap_file);
}

TEST(XkbCommandLine, Defaults)
{
    const auto parsed = parseCommandLine(argv({"us", "us.zmap"}));
    ASSERT_TRUE(parsed.options);
    // The model falls back to pc105 while model_given stays false, so later code can tell the
    // default from a model that was named.
    EXPECT_EQ(parsed.options->model, "pc105");
    EXPECT_EQ(parsed.options->variant, "");
    EXPECT_FALSE(parsed.options->header);
    EXPECT_FALSE(parsed.options->xkb_root);
    EXPECT_FALSE(parsed.options->model_given);
    // Without --time-limit the limit is 30 seconds.
    EXPECT_EQ(parsed.options->time_limit, 30u);
}

TEST(XkbCommandLine, ValuesAreTakenWhateverTheyLookLike)
{
    // A value is the next word, even when it starts with a dash; "--" ends
    // the options, so a file may be named "--header"; "-" is a file name.
    const auto parsed =
        parseCommandLine(argv({"--compose", "--odd", "--xkb-root", "root", "--", "--header", "-"}));
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->compose, Options::ComposeSource::File);
    EXPECT_EQ(parsed.options->compose_file, "--odd");
    EXPECT_EQ(*parsed.options->xkb_root, "root");
    EXPECT_EQ(parsed.options->layout, "--header");
    EXPECT_EQ(parsed.options->output, "-");
    // "--header" after "--" is the layout, not the option, so the flag stays off.
    EXPECT_FALSE(parsed.options->header);
}

// Each row pairs a command line with the action and listing it must yield. Listing reads Layouts
// whenever no listing is named, even for Help, Version and Batch. That includes --help, which
// overrides a --list with a bad value.
TEST(XkbCommandLine, Actions)
{
    const struct {
        std::vector<std::string> args;
        Options::Action action;
        Options::Listing listing;
    } cases[] = {
        {argv({"--list"}), Options::Action::List, Options::Listing::Layouts},
        {argv({"--xkb-root", "d", "--list"}), Options::Action::List, Options::Listing::Layouts},
        {argv({"--list", "layouts"}), Options::Action::List, Options::Listing::Layouts},
        {argv({"--list", "models"}), Options::Action::List, Options::Listing::Models},
        {argv({"options", "--list"}), Options::Action::List, Options::Listing::Options},
        {argv({"--list=models"}), Options::Action::List, Options::Listing::Models},
        {argv({"--help"}), Options::Action::Help, Options::Listing::Layouts},
        {argv({"-h"}), Options::Action::Help, Options::Listing::Layouts},
        // --help wins wherever it stands.
        {argv({"--list", "--help"}), Options::Action::Help, Options::Listing::Layouts},
        {argv({"--help", "--list", "bogus"}), Options::Action::Help, Options::Listing::Layouts},
        {argv({"--version"}), Options::Action::Version, Options::Listing::Layouts},
        {argv({"--all", "dir"}), Options::Action::Batch, Options::Listing::Layouts},
        {argv({"--batch", "dir", "us"}), Options::Action::Batch, Options::Listing::Layouts},
    };
    for (const auto &c : cases) {
        const auto parsed = parseCommandLine(c.args);
        // ASSERT stops at the first case that fails to parse, since the later checks dereference
        // options.
        ASSERT_TRUE(parsed.options) << c.args[1] << ": " << parsed.error;
        EXPECT_EQ(parsed.options->action, c.action) << c.args[1];
        EXPECT_EQ(parsed.options->listing, c.listing) << c.args[1];
    }
    // With --keymap the two arguments are a name and the output. --locale selects the Locale
    // compose source and keeps its value verbatim.
    const auto keymap = parseCommandLine(argv({"--keymap", "k.xkb", "--locale", "de_DE.UTF-8",
                                               "name", "out"}));
    ASSERT_TRUE(keymap.options);
    EXPECT_EQ(*keymap.options->keymap_file, "k.xkb");
    EXPECT_EQ(keymap.options->compose, Options::ComposeSource::Locale);
    EXPECT_EQ(keymap.options->locale, "de_DE.UTF-8");
    EXPECT_EQ(keymap.options->layout, "name");
    // Without a name, the keymap file names itself in messages.
    const auto unnamed = parseCommandLine(argv({"--keymap", "k.xkb", "out"}));
    ASSERT_TRUE(unnamed.options) << unnamed.error;
    // With only one argument beside --keymap, that argument is the output, and the layout takes
    // the keymap's path.
    EXPECT_EQ(unnamed.options->layout, "k.xkb");
    EXPECT_EQ(unnamed.options->output, "out");
}

// The number of layouts at once, in each form; without it, one per
// processor online (0 here).
TEST(XkbCommandLine, Jobs)
{
    // Each word list is paired with the jobs value it must give. 1024 is accepted; UsageErrors
    // shows that 1025 is refused.
    const std::pair<std::vector<std::string>, unsigned> cases[] = {
        {argv({"--all", "d"}), 0},
        {argv({"--all", "d", "-j", "3"}), 3},
        {argv({"-j4", "--all", "d"}), 4},
        {argv({"--jobs", "1", "--all", "d"}), 1},
        {argv({"--batch", "d", "--jobs=1024", "us"}), 1024},
    };
    for (const auto &[words, jobs] : cases) {
        const auto parsed = parseCommandLine(words);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->jobs, jobs) << words[1];
    }
}

TEST(XkbCommandLine, EveryValueAfterAnEqualsSign)
{
    // Every option that takes a value also reads it after "=". "--options=" gives an empty string
    // and is accepted, while "--batch=" is refused in UsageErrors because a batch needs a
    // directory.
    const auto parsed = parseCommandLine(argv({"--model=pc104", "--variant=a=b", "--options=", "--locale-dir=/l",
                                               "--xkb-root=/x", "--time-limit=7", "--compose=--odd", "us", "o"}));
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options &o = *parsed.options;
    EXPECT_EQ(o.model, "pc104");
    // The "=" form also sets model_given.
    EXPECT_TRUE(o.model_given);
    // Only the first "=" ends the name.
    EXPECT_EQ(o.variant, "a=b");
    EXPECT_EQ(o.options, "");
    // locale_dir and xkb_root are optional values, present only when given.
    EXPECT_EQ(*o.locale_dir, "/l");
    EXPECT_EQ(*o.xkb_root, "/x");
    EXPECT_EQ(o.time_limit, 7u);
    EXPECT_EQ(o.compose_file, "--odd");
    const auto locale = parseCommandLine(argv({"--locale=C", "--keymap=k.xkb", "o"}));
    ASSERT_TRUE(locale.options) << locale.error;
    EXPECT_EQ(locale.options->locale, "C");
    EXPECT_EQ(*locale.options->keymap_file, "k.xkb");
    // The directory may contain a space, and --header combines with --all.
    const auto all = parseCommandLine(argv({"--all=out dir", "--header"}));
    ASSERT_TRUE(all.options) << all.error;
    EXPECT_EQ(all.options->directory, "out dir");
    EXPECT_TRUE(all.options->all);
}

// Each row gives a word, whether it must parse, and the layout and variant expected. A word is
// valid as a bare name, or as a name followed by exactly one non-empty variant in parentheses at
// the very end. An empty name or variant, an unclosed or unopened parenthesis, nested parentheses
// and text after ")" are all refused.
TEST(XkbCommandLine, LayoutWithItsVariant)
{
    const struct {
        const char *word;
        bool valid;
        const char *layout;
        const char *variant;
    } names[] = {
        {"de", true, "de", ""},
        {"ch(fr)", true, "ch", "fr"},
        {"us(dvorak-intl)", true, "us", "dvorak-intl"},
        {"us,de", true, "us,de", ""}, // the registry refuses it, not the command line
        {"ch()", false, "", ""},
        {"(fr)", false, "", ""},
        {"ch(fr", false, "", ""},
        {"chfr)", false, "", ""},
        {"ch(fr)x", false, "", ""},
        {"ch((fr))", false, "", ""},
    };
    for (const auto &n : names) {
        const auto name = xkb2zmap::parseLayoutName(n.word);
        // On refusal the result is empty, so layout and variant are checked only for valid words.
        ASSERT_EQ(bool(name), n.valid) << n.word;
        if (name) {
            EXPECT_EQ(name->layout, n.layout) << n.word;
            EXPECT_EQ(name->variant, n.variant) << n.word;
        }
    }
    // In a one-layout run, "ch(fr)" fills the layout and variant fields separately. That is why
    // --variant alongside it is a usage error.
    const auto single = parseCommandLine(argv({"ch(fr)", "ch.zmap"}));
    ASSERT_TRUE(single.options) << single.error;
    EXPECT_EQ(single.options->layout, "ch");
    EXPECT_EQ(single.options->variant, "fr");
    // --batch takes the next word as the directory and every later argument as a layout name, in
    // order. An option placed after the names, like --model here, still applies.
    const auto batch = parseCommandLine(argv({"--batch", "out", "de", "ch(fr)", "--model", "pc104"}));
    ASSERT_TRUE(batch.options) << batch.error;
    EXPECT_EQ(batch.options->directory, "out");
    EXPECT_FALSE(batch.options->all);
    EXPECT_EQ(batch.options->batch,
              (std::vector<xkb2zmap::LayoutName>{{"de", ""}, {"ch", "fr"}}));
    EXPECT_EQ(batch.options->model, "pc104");
}

// Each case must fail, leaving options empty, with the error message exactly as given. Some rules
// seen in the table: an unknown long option is named without its "=value". A unique abbreviation
// is named in full ("--verb" becomes "--verbose", "--mod" becomes "--model"). An ambiguous one
// lists every candidate. The time limit ranges from 1 to 86400 and jobs from 1 to 1024.
TEST(XkbCommandLine, UsageErrors)
{
    const struct {
        std::vector<std::string> args;
        const char *error;
    } cases[] = {
        {argv({}), "a layout and an output file are needed"},
        {argv({"us"}), "a layout and an output file are needed"},
        {argv({"us", "a", "b"}), "too many arguments"},
        {argv({"--keymap", "k.xkb"}), "an output file is needed"},
        {argv({"--bogus", "us", "out"}), "unknown option '--bogus'"},
        {argv({"--bogus=1", "us", "out"}), "unknown option '--bogus'"},
        {argv({"--header=yes", "us", "out"}), "option '--header' takes no value"},
        // Short options come bundled: "=" is one of them.
        {argv({"-h=1"}), "unknown option '-='"},
        {argv({"-x", "us", "out"}), "unknown option '-x'"},
        {argv({"--ver", "us", "out"}), "option '--ver' is ambiguous: --verbose --version"},
        {argv({"--lo=C", "us", "out"}), "option '--lo' is ambiguous: --locale --locale-dir"},
        {argv({"--he=1", "us", "out"}), "option '--he' is ambiguous: --header --help"},
        {argv({"--verb=1", "us", "out"}), "option '--verbose' takes no value"},
        {argv({"us", "out", "--mod"}), "option '--model' needs a value"},
        {argv({"us", "out", "--variant"}), "option '--variant' needs a value"},
        {argv({"--no-compose", "--locale", "C", "us", "out"}),
         "only one of --compose, --locale and --no-compose may be given"},
        {argv({"--compose", "f", "--compose", "g", "us", "out"}),
         "only one of --compose, --locale and --no-compose may be given"},
        {argv({"--keymap", "k.xkb", "--variant", "intl", "us", "out"}),
         "--keymap cannot be combined with --model, --variant or --options"},
        {argv({"--keymap", "k.xkb", "--options=", "--model", "pc105", "out"}),
         "--keymap cannot be combined with --model, --variant or --options"},
        {argv({"ch(fr)", "--variant", "de", "out"}),
         "the variant is given twice: in 'ch(fr)' and by --variant"},
        {argv({"ch(fr", "out"}), "'ch(fr' is not a layout or layout(variant)"},
        {argv({"--list", "us"}), "--list takes one of layouts, models and options"},
        {argv({"--list", "models", "options"}), "--list takes one of layouts, models and options"},
        {argv({"--list=layout"}), "--list takes one of layouts, models and options"},
        {argv({"--list=models", "models"}), "--list takes one of layouts, models and options"},
        {argv({"--list", "--all", "d"}), "--list cannot be combined with --all or --batch"},
        {argv({"--all", "d", "us"}), "--all takes no layout names"},
        {argv({"--batch", "d"}), "--batch needs at least one layout"},
        {argv({"--batch", "d", "ch()"}), "'ch()' is not a layout or layout(variant)"},
        {argv({"--batch", "d", ""}), "'' is not a layout or layout(variant)"},
        {argv({"--batch=", "us"}), "--batch needs a directory"},
        {argv({"--all", "d", "--batch", "e", "us"}), "only one of --all and --batch may be given"},
        {argv({"--all", "d", "--variant", "intl"}),
         "--variant cannot be combined with --all or --batch: name layout(variant)"},
        {argv({"--all", "d", "--keymap", "k.xkb"}), "--keymap cannot be combined with --all or --batch"},
        {argv({"--time-limit", "0", "us", "out"}),
         "--time-limit takes a whole number of seconds from 1 to 86400"},
        {argv({"--time-limit=1.5", "us", "out"}),
         "--time-limit takes a whole number of seconds from 1 to 86400"},
        {argv({"--time-limit", "86401", "us", "out"}),
         "--time-limit takes a whole number of seconds from 1 to 86400"},
        {argv({"--all", "d", "-j", "0"}), "--jobs takes a whole number from 1 to 1024"},
        {argv({"--all", "d", "-jx"}), "--jobs takes a whole number from 1 to 1024"},
        {argv({"--all", "d", "--jobs=1025"}), "--jobs takes a whole number from 1 to 1024"},
        {argv({"--all", "d", "--jobs"}), "option '--jobs' needs a value"},
        {argv({"--all", "d", "-j"}), "option '-j' needs a value"},
    };
    for (const auto &c : cases) {
        const auto parsed = parseCommandLine(c.args);
        // The expected message labels the case, since args[1] may not exist (argv({}) has only the
        // program name).
        EXPECT_FALSE(parsed.options) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

// The forms getopt_long reads: abbreviations, an exact name before a longer
// one it begins, values after "=" or in the next word, short options
// bundled, and words after "--" as arguments.
TEST(XkbCommandLine, AbbreviationsAndBundles)
{
    // locale_dir is "" for "not given", compared through value_or.
    const struct {
        std::vector<std::string> args;
        const char *model;
        const char *locale;
        const char *locale_dir;
        const char *layout;
        const char *output;
    } cases[] = {
        {argv({"--mod", "pc104", "us", "o"}), "pc104", "", "", "us", "o"},
        {argv({"--mo=pc104", "us", "o"}), "pc104", "", "", "us", "o"},
        {argv({"--locale", "C", "us", "o"}), "pc105", "C", "", "us", "o"},
        {argv({"--locale-", "d", "us", "o"}), "pc105", "", "d", "us", "o"},
        {argv({"us", "--model", "--", "o"}), "--", "", "", "us", "o"},
        {argv({"--", "--model", "o"}), "pc105", "", "", "--model", "o"},
    };
    for (const auto &c : cases) {
        const auto parsed = parseCommandLine(c.args);
        ASSERT_TRUE(parsed.options) << c.args[1] << ": " << parsed.error;
        EXPECT_EQ(parsed.options->model, c.model) << c.args[1];
        EXPECT_EQ(parsed.options->locale, c.locale) << c.args[1];
        EXPECT_EQ(parsed.options->locale_dir.value_or(""), c.locale_dir) << c.args[1];
        EXPECT_EQ(parsed.options->layout, c.layout) << c.args[1];
        EXPECT_EQ(parsed.options->output, c.output) << c.args[1];
    }
    // "--li" abbreviates --list, but "mod" is refused: the value of --list must be written in
    // full.
    const auto listing = parseCommandLine(argv({"--li=mod"}));
    EXPECT_FALSE(listing.options);
    // The bundle "-hh" gives -h twice, which still just asks for help.
    const auto help = parseCommandLine(argv({"-hh"}));
    ASSERT_TRUE(help.options) << help.error;
    EXPECT_EQ(help.options->action, Options::Action::Help);
    const auto list = parseCommandLine(argv({"--li=models"}));
    ASSERT_TRUE(list.options) << list.error;
    EXPECT_EQ(list.options->listing, Options::Listing::Models);
}

} // namespace
