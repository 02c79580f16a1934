// SPDX-License-Identifier: MIT
// The command line end to end: every exit status with its exact text on
// standard error, the order in which failures are checked, the "--header"
// flag rules and how several inputs combine. Each case runs the real binary
// in a fresh directory holding the keymap fixtures below.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/device_nodes.h"
#include "support/output_examples.h"
#include "support/run.h"

namespace {

using testsupport::readFile;
using testsupport::runKeyconv;
using testsupport::TempDir;

// Printed alone whenever there are too few arguments; compared exactly, so any wording change must
// be made here too.
const std::string kUsage = "Usage: keyconv [--header] <kmap> [<additional kmaps> ...] <zmap>\n"
                           "  --header   can be used to generate Zv's default compiled in zmap.\n";
// Status 5's message, which may follow warning lines and the summary.
const std::string kGenerateFailed = "Generating the zmap failed.\n";

// Begins with an empty line, so in standard error the summary stands apart from the last warning;
// summary(1) reads "produced 1 warning(s)".
std::string summary(int count)
{
    return "\nParsing the specified keymap(s) produced " + std::to_string(count)
           + " warning(s).\nYour generated zmap might not be complete.\n";
}

std::string warning(const std::string &file, int line, const std::string &message)
{
    return "Warning: keymap file '" + file + "', line " + std::to_string(line) + ": " + message
           + "\n";
}

std::string badSymbol(const std::string &file, int line, const std::string &symbol)
{
    return warning(file, line, "symbol could not be parsed: " + symbol);
}

// The output every case writes to, relative to its working directory.
const std::string kOut = "out.zmap";

// Present in the working directory of every case.
const std::vector<std::pair<std::string, std::string>> kFixtures = {
    {"example.kmap", examples::kExampleKmap},
    {"good.kmap", "keymaps 0\nkeycode 1 = Escape\n"},
    {"tab.kmap", "keymaps 0\nkeycode 1 = Tab\n"},
    {"empty.kmap", ""},
    {"compose.kmap", "compose '`' 'a' to '\xe0'\n"},
    {"warn.kmap", "keymaps 0\nkeycode 1 = Escape\nkeycode 2 = bogus\n"},
    {"warn2.kmap", "keymaps 0\nkeycode 3 = Tab\nkeycode 4 = nope\nkeycode 5 = nada\n"},
    {"warnonly.kmap", "keycode 2 = bogus\n"},
    {"sub/placeholder", ""},
};

// good.kmap as a zmap: the example without its compose rule.
const std::string kGoodZmap = examples::kExampleZmap.substr(0, 12) + std::string(4, '\0')
                              + examples::kExampleZmap.substr(16, 12);
// example.kmap given twice: one mapping record, the compose rule twice.
const std::string kExampleTwiceZmap = examples::kExampleZmap.substr(0, 15) + "\x02"
                                      + examples::kExampleZmap.substr(16)
                                      + examples::kExampleZmap.substr(28);

// What the output file must hold after the run.
struct Output {
    // Absent: the file must not exist; Exact: it must hold bytes; LikeRun: it must equal what a
    // separate run with ref_args writes; NotChecked: anything, used where the output cannot be
    // opened or is the full device.
    enum Kind { Absent, Exact, LikeRun, NotChecked } kind = NotChecked;
    std::string bytes;                // Exact
    std::vector<std::string> ref_args; // LikeRun: the inputs of a reference run
};
// One builder per kind; unchecked returns the default, NotChecked with no data.
Output absent() { return {Output::Absent, {}, {}}; }
Output exactly(std::string bytes) { return {Output::Exact, std::move(bytes), {}}; }
Output like(std::vector<std::string> inputs) { return {Output::LikeRun, {}, std::move(inputs)}; }
Output unchecked() { return {}; }

// One run of the binary: its arguments, the expected exit status, the exact standard error and
// what kOut must hold afterwards.
struct DriverCase {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string err;
    Output out;
    // Files added to the fixtures for this case only.
    std::vector<std::pair<std::string, std::string>> extra = {};
    // Content of kOut before the run, when it exists.
    std::optional<std::string> before = std::nullopt;
};

// Written as kOut before some cases; being longer than any result, a leftover tail would show if a
// successful run did not truncate the file, and a failing run must leave it unchanged byte for
// byte.
const std::string kPrevious = "previous output, longer than any zmap written in these cases\n";

std::vector<DriverCase> driverCases()
{
    // Prepends the flag: hdr({"a", "b"}) gives {"--header", "a", "b"}.
    const auto hdr = [](std::vector<std::string> args) {
        args.insert(args.begin(), "--header");
        return args;
    };
    // Grouped by exit status; the cases pin the order of checks: argument count, then opening each
    // input, then opening the output, then parsing, then writing.
    // MissingInputBeatsUnwritableOutput gets 2, not 3, and UnwritableOutputBeforeWarnings gets 3
    // with no warning printed. Only a first argument "--header" is the flag.
    return {
        // Status 1: too few arguments; nothing is touched.
        {"NoArguments", {}, 1, kUsage, absent()},
        {"OneArgument", {"good.kmap"}, 1, kUsage, absent()},
        {"HeaderAlone", {"--header"}, 1, kUsage, absent()},
        {"HeaderAndOneArgument", {"--header", kOut}, 1, kUsage, exactly(kPrevious), {}, kPrevious},
        {"HeaderTwice", {"--header", "--header"}, 1, kUsage, absent()},

        // Status 2: the first input that cannot be opened, named exactly as given.
        {"MissingInput", {"missing.kmap", kOut}, 2, "Could not read from 'missing.kmap'.\n", absent()},
        {"MissingInputLeavesOutput", {"missing.kmap", kOut}, 2,
         "Could not read from 'missing.kmap'.\n", exactly(kPrevious), {}, kPrevious},
        {"OnlyFirstMissingNamed", {"good.kmap", "missing1", "missing2", kOut}, 2,
         "Could not read from 'missing1'.\n", absent()},
        {"MissingInputBeatsUnwritableOutput", {"missing.kmap", "good.kmap/out.zmap"}, 2,
         "Could not read from 'missing.kmap'.\n", unchecked()},
        {"DashIsAFileName", {"-", kOut}, 2, "Could not read from '-'.\n", absent()},
        {"DirectoryAsInput", {"sub", kOut}, 2, "Could not read from 'sub'.\n", absent()},
        {"ArgumentBytesUnchanged", {"missing-\xff\xe9.kmap", kOut}, 2,
         "Could not read from 'missing-\xff\xe9.kmap'.\n", absent()},
        {"LaterHeaderIsAFileName", {"good.kmap", "--header", kOut}, 2,
         "Could not read from '--header'.\n", absent()},
        {"FlagInOtherCaseIsAFileName", {"--Header", "good.kmap", kOut}, 2,
         "Could not read from '--Header'.\n", absent()},
        {"FlagWithValueIsAFileName", {"--header=1", "good.kmap", kOut}, 2,
         "Could not read from '--header=1'.\n", absent()},
        {"FlagPrefixIsAFileName", {"--head", "good.kmap", kOut}, 2,
         "Could not read from '--head'.\n", absent()},
        {"LongerFlagIsAFileName", {"--headers", "good.kmap", kOut}, 2,
         "Could not read from '--headers'.\n", absent()},

        // Status 3: the output cannot be opened; reported before any input
        // is read, so no warnings and no parse failure come first.
        {"OutputUnderARegularFile", {"good.kmap", "good.kmap/out.zmap"}, 3,
         "Could not write to 'good.kmap/out.zmap'.\n", unchecked()},
        {"OutputInMissingDirectory", {"good.kmap", "nodir/out.zmap"}, 3,
         "Could not write to 'nodir/out.zmap'.\n", unchecked()},
        {"OutputIsADirectory", {"good.kmap", "sub"}, 3, "Could not write to 'sub'.\n", unchecked()},
        {"UnwritableOutputBeforeWarnings", {"warn.kmap", "good.kmap/out.zmap"}, 3,
         "Could not write to 'good.kmap/out.zmap'.\n", unchecked()},
        {"UnwritableOutputBeforeParseFailure", {"empty.kmap", "nodir/out.zmap"}, 3,
         "Could not write to 'nodir/out.zmap'.\n", unchecked()},
        {"UnwritableOutputInHeaderMode", hdr({"warn.kmap", "good.kmap/x.h"}), 3,
         "Could not write to 'good.kmap/x.h'.\n", unchecked()},
        {"OutputArgumentBytesUnchanged", {"good.kmap", "nodir/\xff.zmap"}, 3,
         "Could not write to 'nodir/\xff.zmap'.\n", unchecked()},

        // Status 4: the first input defines no key; later inputs are never
        // parsed (their warnings would show).
        {"EmptyInput", {"empty.kmap", kOut}, 4, "Parsing kmap 'empty.kmap' failed.\n", absent()},
        {"ComposeOnlyInput", {"compose.kmap", "warn.kmap", kOut}, 4,
         "Parsing kmap 'compose.kmap' failed.\n", absent()},
        {"FailureInHeaderMode", hdr({"empty.kmap", "example.kmap", kOut}), 4,
         "Parsing kmap 'empty.kmap' failed.\n", absent()},
        {"FailureKeepsExistingOutput", {"empty.kmap", kOut}, 4,
         "Parsing kmap 'empty.kmap' failed.\n", exactly(kPrevious), {}, kPrevious},
        {"FailureAfterWarnings", {"warnonly.kmap", "good.kmap", kOut}, 4,
         badSymbol("warnonly.kmap", 1, "bogus") + "Parsing kmap 'warnonly.kmap' failed.\n",
         absent()},
        {"FailureNamesInputAsGiven", {"./sub/../empty.kmap", kOut}, 4,
         "Parsing kmap './sub/../empty.kmap' failed.\n", absent()},
        {"FailureNameBytesUnchanged", {"empty-\xe9.kmap", kOut}, 4,
         "Parsing kmap 'empty-\xe9.kmap' failed.\n", absent(), {{"empty-\xe9.kmap", ""}}},
        // Once a key is defined the table never empties again.
        {"EmptyInputAfterKeys", {"good.kmap", "empty.kmap", kOut}, 0, "", exactly(kGoodZmap)},
        {"ComposeOnlyInputAfterKeys", {"good.kmap", "compose.kmap", kOut}, 0, "",
         exactly(examples::kExampleZmap)},

        // Status 5: the writer failed ("full" refuses every write).
        {"ZmapWriteFails", {"good.kmap", "full"}, 5, kGenerateFailed, unchecked()},
        {"HeaderWriteFails", hdr({"good.kmap", "full"}), 5, kGenerateFailed, unchecked()},
        {"WriteFailsAfterSummary", {"warn.kmap", "full"}, 5,
         badSymbol("warn.kmap", 3, "bogus") + summary(1) + kGenerateFailed, unchecked()},

        // Status 0.
        {"ZmapExample", {"example.kmap", kOut}, 0, "", exactly(examples::kExampleZmap)},
        {"HeaderExample", hdr({"example.kmap", kOut}), 0, "", exactly(examples::kExampleHeader)},
        {"ReplacesLongerOutput", {"good.kmap", kOut}, 0, "", exactly(kGoodZmap), {}, kPrevious},
        {"WarningSummary", {"warn.kmap", kOut}, 0, badSymbol("warn.kmap", 3, "bogus") + summary(1),
         exactly(kGoodZmap)},
        {"WarningSummaryInHeaderMode", hdr({"warn.kmap", kOut}), 0,
         badSymbol("warn.kmap", 3, "bogus") + summary(1), like({"--header", "good.kmap"})},
        {"SummaryCountsAllInputs", {"warn.kmap", "warn2.kmap", kOut}, 0,
         badSymbol("warn.kmap", 3, "bogus") + badSymbol("warn2.kmap", 3, "nope")
             + badSymbol("warn2.kmap", 4, "nada") + summary(3),
         unchecked()},
        {"SameInputTwice", {"example.kmap", "example.kmap", kOut}, 0, "", exactly(kExampleTwiceZmap)},
        {"LaterInputOverrides", {"good.kmap", "tab.kmap", kOut}, 0, "", like({"tab.kmap"})},
        {"LaterInputOverridesBack", {"tab.kmap", "good.kmap", kOut}, 0, "", exactly(kGoodZmap)},
        {"FileNamedHeaderAsLaterInput", {"good.kmap", "--header", kOut}, 0, "", like({"tab.kmap"}),
         {{"--header", "keymaps 0\nkeycode 1 = Tab\n"}}},
        {"FlagThenFileNamedHeader", {"--header", "--header", kOut}, 0, "",
         exactly(examples::kExampleHeader), {{"--header", examples::kExampleKmap}}},
    };
}

// gtest prints a failing case by its name instead of its bytes.
void PrintTo(const DriverCase &c, std::ostream *os) { *os << c.name; }

class DriverTest : public ::testing::TestWithParam<DriverCase> {};

TEST_P(DriverTest, StatusMessagesAndOutput)
{
    const DriverCase &c = GetParam();
    // Each case gets a fresh directory, so no run sees files another left behind.
    TempDir dir;
    for (const auto &[name, bytes] : kFixtures)
        dir.write(name, bytes);
    // Case files come after the fixtures and may replace one; the prior output is written last.
    for (const auto &[name, bytes] : c.extra)
        dir.write(name, bytes);
    if (c.before)
        dir.write(kOut, *c.before);
    // The status-5 cases write to this device, which refuses every write; the case stops if it
    // cannot be made.
    ASSERT_TRUE(devices::make(dir.file("full"), devices::Kind::Full));

    // Relative names in args resolve against the case's directory.
    const auto r = runKeyconv(c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "") << "nothing may ever go to standard output";

    const std::string out = dir.file(kOut);
    switch (c.out.kind) {
    case Output::Absent:
        EXPECT_FALSE(testsupport::fileExists(out));
        break;
    case Output::Exact:
        ASSERT_TRUE(testsupport::fileExists(out));
        EXPECT_EQ(readFile(out), c.out.bytes);
        break;
    // A second run in the same directory writes reference.out; it must succeed and the two files
    // must match byte for byte, e.g. warn.kmap in header mode must write what "--header good.kmap"
    // writes.
    case Output::LikeRun: {
        std::vector<std::string> ref_args = c.out.ref_args;
        ref_args.push_back("reference.out");
        const auto ref = runKeyconv(ref_args, dir.path());
        ASSERT_EQ(ref.status, 0) << ref.err;
        ASSERT_TRUE(testsupport::fileExists(out));
        EXPECT_EQ(readFile(out), readFile(dir.file("reference.out")));
        break;
    }
    case Output::NotChecked:
        break;
    }
    // Inputs are never written to, devices stay devices.
    for (const auto &[name, bytes] : kFixtures)
        EXPECT_EQ(readFile(dir.file(name)), bytes) << name;
    EXPECT_TRUE(devices::isCharacterDevice(dir.file("full")));
}

// Each instance is named after its case, so names in driverCases must be unique and use only
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, DriverTest, ::testing::ValuesIn(driverCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Warnings from included files count towards the summary, which comes after
// every warning line.
TEST(DriverSummary, CountsWarningsOfIncludedFiles)
{
    TempDir dir;
    dir.write("base.inc", "keymaps 0\nkeycode 1 = Escape\nkeycode 2 = nope\n");
    dir.write("top.kmap", "include \"base.inc\"\nkeycode 3 = zilch\n");
    const auto r = runKeyconv({"top.kmap", kOut}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // Only the summary is compared exactly; the included file's warning is checked by count and
    // prefix, not by its wording.
    const std::string tail = summary(2);
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    const std::string lines = r.err.substr(0, r.err.size() - tail.size());
    // Exactly two newline-ended lines must come before the summary, one per warning.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    EXPECT_EQ(lines.rfind("Warning: keymap file '", 0), 0u) << lines;
    EXPECT_NE(lines.find("line 2: symbol could not be parsed: zilch\n"), std::string::npos);
}

// "-" names a file, not standard output.
TEST(DriverPaths, DashAsOutputIsAFile)
{
    TempDir dir;
    dir.write("example.kmap", examples::kExampleKmap);
    // The zmap must land in a file named "-" in the working directory while standard output stays
    // empty.
    const auto r = runKeyconv({"example.kmap", "-"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir.file("-")), examples::kExampleZmap);
}

} // namespace
