// SPDX-License-Identifier: MIT
// kmap2zmap's command line: options anywhere before "--", "-" as a file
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

TEST(KmapCommandLine, ReadsOptionsAndFiles)
{
    const auto parsed = parseCommandLine(argv({"-I", "inc", "base.kmap", "--header", "-q",
                                               "-Iother", "--strict", "de", "--no-default-compose",
                                               "out.h"}));
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options &o = *parsed.options;
    EXPECT_EQ(o.action, Options::Action::Convert);
    EXPECT_TRUE(o.header);
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.strict);
    EXPECT_FALSE(o.default_compose);
    EXPECT_EQ(o.include_dirs, (std::vector<std::string>{"inc", "other"}));
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"base.kmap", "de"}));
    EXPECT_EQ(o.output, "out.h");
}

TEST(KmapCommandLine, DefaultsDashesAndTheEndOfOptions)
{
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> inputs;
        std::string output;
    } cases[] = {
        {argv({"de.kmap", "de.zmap"}), {"de.kmap"}, "de.zmap"},
        {argv({"-", "-"}), {"-"}, "-"},
        {argv({"--quiet", "--", "--header", "-q"}), {"--header"}, "-q"},
        {argv({"a", "b", "c", "d"}), {"a", "b", "c"}, "d"},
    };
    for (const auto &c : cases) {
        const auto parsed = parseCommandLine(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->inputs, c.inputs);
        EXPECT_EQ(parsed.options->output, c.output);
    }
    const Options o = *parseCommandLine(argv({"a", "b"})).options;
    EXPECT_FALSE(o.header || o.quiet || o.strict);
    EXPECT_TRUE(o.default_compose);
    EXPECT_TRUE(o.include_dirs.empty());
}

TEST(KmapCommandLine, HelpAndVersionNeedNoFiles)
{
    EXPECT_EQ(parseCommandLine(argv({"--help"})).options->action, Options::Action::Help);
    EXPECT_EQ(parseCommandLine(argv({"--version"})).options->action, Options::Action::Version);
    EXPECT_EQ(parseCommandLine(argv({"x", "--help", "y", "z"})).options->action,
              Options::Action::Help);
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
        {argv({"--include", "d", "a", "b"}), "unknown option '--include'"},
        {argv({"a", "b", "-I"}), "option '-I' needs a directory"},
        {argv({"-I", "", "a", "b"}), "option '-I' needs a directory"},
    };
    for (const auto &c : cases) {
        const auto parsed = parseCommandLine(c.args);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.error, c.error);
    }
}

} // namespace
