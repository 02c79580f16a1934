// SPDX-License-Identifier: MIT
// The files xkb2zmap reads itself: bounded reading, and Compose files with
// their includes resolved from the command line alone (regular files only,
// at most five deep, %H refused), and the Compose lines a layout needs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "compose.h"
#include "conversion.h"
#include "inputs.h"
#include "support/run.h"
#include "support/xkb_support.h"
#include "walk.h"

using testsupport::TempDir;
using xkb2zmap::ComposeReader;

namespace {

// Each case writes its bytes to the file "f" and reads them back through readBounded with the
// given limit. Exactly `limit` bytes is Complete and one byte more is TooLarge: "0123456789" with
// limit 10 completes, and "0123456789a" gives TooLarge. The 200000-byte pair checks the same edge
// on input far longer than the short cases.
TEST(XkbInputs, ReadingStopsAtTheBound)
{
    TempDir dir;
    const struct {
        std::string bytes;
        std::size_t limit;
        xkb2zmap::ReadEnd end;
    } cases[] = {
        {"", 10, xkb2zmap::ReadEnd::Complete},
        {"0123456789", 10, xkb2zmap::ReadEnd::Complete},
        {"0123456789a", 10, xkb2zmap::ReadEnd::TooLarge},
        {std::string(200000, 'x'), 200000, xkb2zmap::ReadEnd::Complete},
        {std::string(200001, 'x'), 200000, xkb2zmap::ReadEnd::TooLarge},
    };
    for (const auto &c : cases) {
        // Every case writes to the same name in the one directory and opens it afresh.
        const std::string name = dir.write("f", c.bytes);
        const keyconv::FileDescriptor fd = keyconv::openForReading(name);
        // The text starts non-empty, so a Complete read must leave exactly the file's bytes in it;
        // anything kept or appended would fail the check below.
        std::string text = "left over";
        EXPECT_EQ(xkb2zmap::readBounded(fd.get(), c.limit, text), c.end) << c.bytes.size();
        // Contents are compared only on a complete read; after TooLarge the test expects nothing
        // of `text`.
        if (c.end == xkb2zmap::ReadEnd::Complete) {
            EXPECT_EQ(text, c.bytes);
        }
    }
}

// One case of the parameterized include test: the files to write, then either the expected text
// and warnings or the expected failure.
struct ComposeCase {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files; // name in the directory, contents
    // The text with the includes in place, or (when `failure` is set) the
    // failure; "DIR" stands for the directory.
    std::string text;
    // Expected warnings in order, each with "DIR" replaced like the text; they are checked whether
    // the read succeeds or fails.
    std::vector<std::string> warnings;
    // Empty means the read is expected to succeed; otherwise `text` is ignored.
    std::string failure;
};

// Lets gtest print a failing parameter by its case name instead of its contents.
void PrintTo(const ComposeCase &c, std::ostream *os) { *os << c.name; }

class XkbComposeIncludes : public ::testing::TestWithParam<ComposeCase> {};

// Replaces every "DIR" with `dir`, e.g. "include \"DIR/b\"" with dir "/tmp/x" becomes "include
// \"/tmp/x/b\"". Stepping past the inserted text by dir.size() keeps a "DIR" inside the directory
// path itself from being replaced again.
std::string inDir(std::string text, const std::string &dir)
{
    for (std::size_t at = 0; (at = text.find("DIR", at)) != std::string::npos; at += dir.size())
        text.replace(at, 3, dir);
    return text;
}

TEST_P(XkbComposeIncludes, ResolvedFromTheCommandLine)
{
    const ComposeCase &c = GetParam();
    TempDir dir;
    // compose.dir maps C.UTF-8 to locales/C.UTF-8/Compose, so "%L" and "%S/C.UTF-8/Compose" both
    // reach the one dead_acute line, as the LocaleAndSystemDirectory case expects twice.
    dir.write("locales/compose.dir", "C.UTF-8/Compose: C.UTF-8\n");
    dir.write("locales/C.UTF-8/Compose", "<dead_acute> <a> : \"a\"\n");
    // The named pipe exists in every case; only NamedPipe includes it, and its read must fail
    // rather than block.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    for (const auto &[name, contents] : c.files)
        dir.write(name, inDir(contents, dir.path()));
    // The locales directory and locale passed here are all %L and %S are resolved from; nothing
    // comes from the environment.
    ComposeReader reader(dir.file("locales"), "C.UTF-8");
    const std::string top = dir.file("Compose");
    const keyconv::FileDescriptor fd = keyconv::openForReading(top);
    ASSERT_TRUE(fd.valid());
    // An empty result means failure, and the reason is then in reader.failure().
    const auto text = reader.read(fd, top);
    if (c.failure.empty()) {
        ASSERT_TRUE(text) << reader.failure();
        EXPECT_EQ(*text, inDir(c.text, dir.path()));
    } else {
        EXPECT_FALSE(text);
        EXPECT_EQ(reader.failure(), inDir(c.failure, dir.path()));
    }
    std::vector<std::string> warnings;
    for (const std::string &w : c.warnings)
        warnings.push_back(inDir(w, dir.path()));
    EXPECT_EQ(reader.warnings(), warnings);
}

// A plain sequence line used as filler and as the surviving content of several cases.
const std::string Rule = "<Multi_key> <a> <a> : \"b\"\n";

// NoIncludes shows that a commented-out include and a misspelled keyword pass through untouched.
// RefusedWithAWarning drops each bad include line yet keeps reading to Rule. IncludesItself stops
// at five levels instead of looping. In FanOutOverTheBound every file is small alone, but 2^5 = 32
// copies of the 1 MiB file e exceed 16 MiB in total.
INSTANTIATE_TEST_SUITE_P(
    Cases, XkbComposeIncludes,
    ::testing::Values(
        ComposeCase{"NoIncludes", {{"Compose", Rule + "# include \"x\"\nincluded \"x\"\n"}},
                    Rule + "# include \"x\"\nincluded \"x\"\n", {}, {}},
        ComposeCase{"InPlaceAndInOrder",
                    {{"Compose", "A\ninclude \"DIR/b\"\nC\n"}, {"b", "B1\nB2"}},
                    "A\nB1\nB2\nC\n", {}, {}},
        ComposeCase{"LocaleAndSystemDirectory",
                    {{"Compose", "\t include \"%L\" # the locale's\ninclude \"%S/C.UTF-8/Compose\"\n"}},
                    "<dead_acute> <a> : \"a\"\n<dead_acute> <a> : \"a\"\n", {}, {}},
        ComposeCase{"PercentSign", {{"Compose", "include \"DIR/100%%\"\n"}, {"100%", Rule}}, Rule, {}, {}},
        ComposeCase{"RefusedWithAWarning",
                    {{"Compose", "include \"%H/.XCompose\"\ninclude \"%Q\"\ninclude \"x%\"\ninclude DIR/b\n"
                                 "include \"DIR/b\" junk\ninclude\n" + Rule}},
                    Rule,
                    {"Warning: Compose file 'DIR/Compose', line 1: include '%H/.XCompose': %H, the home "
                     "directory, is not read; left out",
                     "Warning: Compose file 'DIR/Compose', line 2: include '%Q': unknown %Q; left out",
                     "Warning: Compose file 'DIR/Compose', line 3: include 'x%': unknown %; left out",
                     "Warning: Compose file 'DIR/Compose', line 4: include without a path in quotes; left out",
                     "Warning: Compose file 'DIR/Compose', line 5: include without a path in quotes; left out",
                     "Warning: Compose file 'DIR/Compose', line 6: include without a path in quotes; left out"},
                    {}},
        ComposeCase{"MissingFile",
                    {{"Compose", Rule + "include \"DIR/none\"\n"}},
                    {}, {}, "Could not read the Compose file 'DIR/none', included from 'DIR/Compose', line 2."},
        ComposeCase{"NamedPipe",
                    {{"Compose", "include \"DIR/fifo\"\n"}},
                    {}, {}, "Could not read the Compose file 'DIR/fifo', included from 'DIR/Compose', line 1."},
        ComposeCase{"Device",
                    {{"Compose", "include \"/dev/zero\"\n"}},
                    {}, {}, "Could not read the Compose file '/dev/zero', included from 'DIR/Compose', line 1."},
        ComposeCase{"Directory",
                    {{"Compose", "include \"DIR\"\n"}},
                    {}, {}, "Could not read the Compose file 'DIR', included from 'DIR/Compose', line 1."},
        ComposeCase{"IncludesItself",
                    {{"Compose", "include \"DIR/Compose\"\n"}},
                    {}, {},
                    "Could not read the Compose file 'DIR/Compose', included from 'DIR/Compose', line 1: "
                    "includes nested more than 5 deep."},
        // Twice per level, five levels: 32 copies of 1 MiB.
        ComposeCase{"FanOutOverTheBound",
                    {{"Compose", "include \"DIR/a\"\ninclude \"DIR/a\"\n"},
                     {"a", "include \"DIR/b\"\ninclude \"DIR/b\"\n"},
                     {"b", "include \"DIR/c\"\ninclude \"DIR/c\"\n"},
                     {"c", "include \"DIR/d\"\ninclude \"DIR/d\"\n"},
                     {"d", "include \"DIR/e\"\ninclude \"DIR/e\"\n"},
                     {"e", std::string(1 << 20, '#') + "\n"}},
                    {}, {}, "Could not read the Compose file 'DIR/Compose': more than 16 MiB with its includes."}),
    [](const auto &info) { return std::string(info.param.name); });

// ComposeInput splits the text into lines tagged with their first keysym, and
// sequencesStartingWith keeps only the lines whose sequence starts on a listed keysym.
TEST(XkbComposeLines, OnlyTheSequencesThatStartOnTheLayout)
{
    const std::string text = "# comment\n"
                             "<dead_acute> <a> : \"\xc3\xa1\"\n"
                             "  <Multi_key> <a> <a> : \"b\"\n"
                             "<dead_grave> <a> : \"\xc3\xa0\"\n"
                             "<U1234> <a> : \"c\"\n"
                             "<bogus_name> <a> : \"d\"\n"
                             "! Ctrl <dead_grave> <e> : \"e\"\n"
                             "<dead_grave <e> : \"f\"\n"
                             "\n"
                             "<dead_grave> <o> : \"\xc3\xb2\"";
    const xkb2zmap::ComposeInput input(text, "Compose", "C.UTF-8", false);
    // Nine newlines and a final line without one make 10 lines.
    ASSERT_EQ(input.lines().size(), 10u);
    EXPECT_EQ(input.lines()[1].first, XKB_KEY_dead_acute);
    EXPECT_EQ(input.lines()[2].first, XKB_KEY_Multi_key);
    // <U1234> is the Unicode keysym form, 0x01000000 plus the code point.
    EXPECT_EQ(input.lines()[4].first, 0x1001234u);
    // Lines the filter cannot read stay for libxkbcommon to judge.
    for (const std::size_t kept : {0, 5, 6, 7, 8})
        EXPECT_EQ(input.lines()[kept].first, uint32_t(XKB_KEY_NoSymbol)) << kept;
    // The last line ends at the end of the text even without a trailing newline.
    EXPECT_EQ(input.lines().back().end, text.size());

    const struct {
        // Given sorted, as the layout test below sorts them before filtering.
        std::vector<xkb_keysym_t> starts; // sorted
        std::string text;
    } cases[] = {
        {{}, "# comment\n\n\n\n\n<bogus_name> <a> : \"d\"\n! Ctrl <dead_grave> <e> : \"e\"\n"
             "<dead_grave <e> : \"f\"\n\n"},
        {{XKB_KEY_dead_grave, XKB_KEY_Multi_key},
         "# comment\n\n  <Multi_key> <a> <a> : \"b\"\n<dead_grave> <a> : \"\xc3\xa0\"\n\n"
         "<bogus_name> <a> : \"d\"\n! Ctrl <dead_grave> <e> : \"e\"\n<dead_grave <e> : \"f\"\n\n"
         "<dead_grave> <o> : \"\xc3\xb2\""},
        {{XKB_KEY_dead_acute, 0x1001234u}, "# comment\n<dead_acute> <a> : \"\xc3\xa1\"\n\n\n<U1234> <a> : \"c\"\n"
                                           "<bogus_name> <a> : \"d\"\n! Ctrl <dead_grave> <e> : \"e\"\n"
                                           "<dead_grave <e> : \"f\"\n\n"},
    };
    // Lines with a known first keysym outside `starts` are emptied down to their newline, while
    // NoSymbol lines always stay. With no starts, the dead_acute line becomes a bare "\n", and the
    // final dead_grave <o> line, having no newline, vanishes entirely.
    for (const auto &c : cases) {
        const std::string kept = xkb2zmap::sequencesStartingWith(input, c.starts);
        EXPECT_EQ(kept, c.text);
        // Every line keeps its number.
        EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), std::count(text.begin(), text.end(), '\n'));
    }
}

// The rules found from the lines a layout needs are those found from the
// whole Compose file, for layouts with dead keys, with a Compose key, and
// both.
TEST(XkbComposeLinesWithXkbData, SameRulesAsFromTheWholeFile)
{
    KEYCONV_NEED_XKB_DATA();
    // Finds the Compose file named for C.UTF-8 in the system locale directory; the test is skipped
    // without one.
    const auto file = xkb2zmap::composeFileForLocale(xkb2zmap::systemLocaleDir(), "C.UTF-8");
    if (!file)
        GTEST_SKIP() << "no Compose file for C.UTF-8 in " << xkb2zmap::systemLocaleDir();
    const xkb2zmap::ComposeInput input(testsupport::readFile(*file), *file, "C.UTF-8", false);
    const struct {
        const char *layout;
        const char *variant;
        const char *options;
    } layouts[] = {{"de", "", ""}, {"fr", "", ""}, {"us", "intl", ""}, {"ca", "multix", ""},
                   {"us", "", "compose:ralt"}, {"gr", "polytonic", "compose:rwin"}};
    // Each layout gets its own log and context, so the log checked at the end holds only that
    // layout's messages.
    for (const auto &l : layouts) {
        SCOPED_TRACE(std::string(l.layout) + "(" + l.variant + ") " + l.options);
        xkb2zmap::LibraryLog log;
        const auto context = xkb2zmap::makeContext(xkb2zmap::systemXkbRoot(), log);
        ASSERT_TRUE(context);
        // The names passed are model, layout, variant and options, with the model fixed at pc105.
        const auto keymap = xkb2zmap::compileNames(context.get(), {"pc105", l.layout, l.variant, l.options});
        ASSERT_TRUE(keymap);
        const xkb2zmap::WalkResult walk = xkb2zmap::walkKeymap(keymap.get());
        // The keysyms a layout can start a sequence on: its dead keys, plus Multi_key when it has
        // a Compose key.
        std::vector<xkb_keysym_t> starts = walk.dead_keys;
        if (walk.has_compose_key)
            starts.push_back(XKB_KEY_Multi_key);
        std::sort(starts.begin(), starts.end());
        // Both tables are compiled for the same locale and context, one from the whole file and
        // one from the filtered lines.
        const auto whole = xkb2zmap::loadComposeTable(context.get(), input.text(), input.locale);
        const auto part =
            xkb2zmap::loadComposeTable(context.get(), xkb2zmap::sequencesStartingWith(input, starts), input.locale);
        ASSERT_TRUE(whole && part);
        const xkb2zmap::ComposeResult a = xkb2zmap::composeRules(whole.get(), walk);
        const xkb2zmap::ComposeResult b = xkb2zmap::composeRules(part.get(), walk);
        // A non-empty rule list keeps the comparison from passing vacuously.
        ASSERT_GT(a.rules.size(), 0u);
        ASSERT_EQ(a.rules.size(), b.rules.size());
        // Rules must match in the same order, field by field.
        for (std::size_t i = 0; i < a.rules.size(); ++i) {
            EXPECT_EQ(a.rules[i].first, b.rules[i].first);
            EXPECT_EQ(a.rules[i].second, b.rules[i].second);
            EXPECT_EQ(a.rules[i].result, b.rules[i].result);
        }
        EXPECT_EQ(a.left_out, b.left_out);
        EXPECT_EQ(a.conflicts.size(), b.conflicts.size());
        // Compiling the filtered text must add no library messages beyond what the whole file
        // produces, which here is none.
        EXPECT_EQ(log.lines(), std::vector<std::string>{});
    }
}

} // namespace
