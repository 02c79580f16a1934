// SPDX-License-Identifier: MIT
// The command line: options with their values, the two arguments, and what
// is a usage error.
#include <gtest/gtest.h>

#include "commandline.h"

using xkb2zmap::Options;
using xkb2zmap::parseCommandLine;

namespace {

std::vector<std::string> argv(std::initializer_list<const char *> words)
{
    std::vector<std::string> out = {"xkb2zmap"};
    out.insert(out.end(), words.begin(), words.end());
    return out;
}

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
    EXPECT_EQ(o.compose, Options::ComposeSource::Default);
    EXPECT_FALSE(o.keymap_file);
}

TEST(XkbCommandLine, Defaults)
{
    const auto parsed = parseCommandLine(argv({"us", "us.zmap"}));
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->model, "pc105");
    EXPECT_EQ(parsed.options->variant, "");
    EXPECT_FALSE(parsed.options->header);
    EXPECT_FALSE(parsed.options->xkb_root);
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
    EXPECT_FALSE(parsed.options->header);
}

TEST(XkbCommandLine, Actions)
{
    EXPECT_EQ(parseCommandLine(argv({"--list"})).options->action, Options::Action::List);
    EXPECT_EQ(parseCommandLine(argv({"--xkb-root", "d", "--list"})).options->action,
              Options::Action::List);
    EXPECT_EQ(parseCommandLine(argv({"--help"})).options->action, Options::Action::Help);
    EXPECT_EQ(parseCommandLine(argv({"--version"})).options->action, Options::Action::Version);
    const auto keymap = parseCommandLine(argv({"--keymap", "k.xkb", "--locale", "de_DE.UTF-8",
                                               "name", "out"}));
    ASSERT_TRUE(keymap.options);
    EXPECT_EQ(*keymap.options->keymap_file, "k.xkb");
    EXPECT_EQ(keymap.options->compose, Options::ComposeSource::Locale);
    EXPECT_EQ(keymap.options->locale, "de_DE.UTF-8");
}

TEST(XkbCommandLine, UsageErrors)
{
    const struct {
        std::vector<std::string> args;
        const char *error;
    } cases[] = {
        {argv({}), "a layout and an output file are needed"},
        {argv({"us"}), "a layout and an output file are needed"},
        {argv({"us", "a", "b"}), "too many arguments"},
        {argv({"--bogus", "us", "out"}), "unknown option '--bogus'"},
        {argv({"--header=yes", "us", "out"}), "unknown option '--header=yes'"},
        {argv({"us", "out", "--variant"}), "option '--variant' needs a value"},
        {argv({"--no-compose", "--locale", "C", "us", "out"}),
         "only one of --compose, --locale and --no-compose may be given"},
        {argv({"--compose", "f", "--compose", "g", "us", "out"}),
         "only one of --compose, --locale and --no-compose may be given"},
        {argv({"--keymap", "k.xkb", "--variant", "intl", "us", "out"}),
         "--keymap cannot be combined with --model, --variant or --options"},
        {argv({"--list", "us"}), "--list takes no layout and no output"},
    };
    for (const auto &c : cases) {
        const auto parsed = parseCommandLine(c.args);
        EXPECT_FALSE(parsed.options) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

} // namespace
