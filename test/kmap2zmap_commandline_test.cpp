// SPDX-License-Identifier: MIT
// kmap2zmap's command line, read by getopt_long: options anywhere before
// "--", bundled short options, abbreviations of long ones, "-" as a file
// name, the inputs and the output, and what is a usage error.
#include <gtest/gtest.h>

#include "commandline.h"

using kmap2zmap::Options;
using kmap2zmap::parseCommandLine;

namespace {

std::vector<std::string> argv(std::initializer_list<const char *> words)
{
    std::vector<std::string> out = {"kmap2zmap"};
    out.insert(out.end(), words.begin(), words.end());
    return out;
}

std::string joined(const std::vector<std::string> &args)
{
    std::string text;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (i > 1)
            text += ' ';
        text += '\'';
        text += args[i];
        text += '\'';
    }
    return text;
}

// What a command line gives: the switches as letters (h header, q quiet,
// s strict, n no default compose), the include directories, the inputs and
// the output.
struct Expected {
    std::string switches;
    std::vector<std::string> include_dirs;
    std::vector<std::string> inputs;
    std::string output;
};

std::string switchesOf(const Options &o)
{
    return std::string(o.header ? "h" : "") + (o.quiet ? "q" : "") + (o.strict ? "s" : "")
           + (o.default_compose ? "" : "n");
}

TEST(KmapCommandLine, OptionsAndFiles)
{
    const struct {
        std::vector<std::string> args;
        Expected expected;
    } cases[] = {
        {argv({"de.kmap", "de.zmap"}), {"", {}, {"de.kmap"}, "de.zmap"}},
        {argv({"-I", "inc", "base.kmap", "--header", "-q", "-Iother", "--strict", "de",
               "--no-default-compose", "out.h"}),
         {"hqsn", {"inc", "other"}, {"base.kmap", "de"}, "out.h"}},
        {argv({"-", "-"}), {"", {}, {"-"}, "-"}},
        {argv({"a", "b", "c", "d"}), {"", {}, {"a", "b", "c"}, "d"}},
        // "--" ends the options.
        {argv({"--quiet", "--", "--header", "-q"}), {"q", {}, {"--header"}, "-q"}},
        // Bundled short options, the value of the last one in the next word
        // or in the rest of the same word.
        {argv({"-qI", "dir", "a", "b"}), {"q", {"dir"}, {"a"}, "b"}},
        {argv({"-qIdir", "a", "b"}), {"q", {"dir"}, {"a"}, "b"}},
        // -I takes the next word, whatever it looks like.
        {argv({"-I", "--header", "a", "b"}), {"", {"--header"}, {"a"}, "b"}},
        // Unambiguous abbreviations of the long options.
        {argv({"--head", "--qu", "--str", "--no", "a", "b"}), {"hqsn", {}, {"a"}, "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const auto parsed = parseCommandLine(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        const Options &o = *parsed.options;
        EXPECT_EQ(o.action, Options::Action::Convert);
        EXPECT_EQ(switchesOf(o), c.expected.switches);
        EXPECT_EQ(o.include_dirs, c.expected.include_dirs);
        EXPECT_EQ(o.inputs, c.expected.inputs);
        EXPECT_EQ(o.output, c.expected.output);
    }
}

TEST(KmapCommandLine, HelpAndVersionNeedNoFiles)
{
    const struct {
        std::vector<std::string> args;
        Options::Action action;
    } cases[] = {
        {argv({"--help"}), Options::Action::Help},
        {argv({"--version"}), Options::Action::Version},
        {argv({"x", "--help", "y", "z"}), Options::Action::Help},
        {argv({"--hel"}), Options::Action::Help},
        {argv({"--vers"}), Options::Action::Version},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const auto parsed = parseCommandLine(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->action, c.action);
    }
}

TEST(KmapCommandLine, UsageErrors)
{
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {argv({}), "a keymap and an output file are needed"},
        {argv({"de.kmap"}), "a keymap and an output file are needed"},
        {argv({"--header", "de.kmap"}), "a keymap and an output file are needed"},
        {argv({"--", "de.kmap"}), "a keymap and an output file are needed"},
        {argv({"-x", "a", "b"}), "unknown option '-x'"},
        {argv({"-qx", "a", "b"}), "unknown option '-x'"},
        {argv({"--include", "d", "a", "b"}), "unknown option '--include'"},
        {argv({"--bogus=1", "a", "b"}), "unknown option '--bogus'"},
        {argv({"--header=yes", "a", "b"}), "option '--header' takes no value"},
        {argv({"--he=yes", "a", "b"}), "option '--he' is ambiguous: --header --help"},
        {argv({"--h", "a", "b"}), "option '--h' is ambiguous: --header --help"},
        {argv({"a", "b", "-I"}), "option '-I' needs a directory"},
        {argv({"a", "b", "-qI"}), "option '-I' needs a directory"},
        {argv({"-I", "", "a", "b"}), "option '-I' needs a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const auto parsed = parseCommandLine(c.args);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.error, c.error);
    }
}

} // namespace
