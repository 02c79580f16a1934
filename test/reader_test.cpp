// SPDX-License-Identifier: MIT
// Reading one keymap source file: the line loop, the directives, the keymaps
// column list, decimal numbers and the warning format.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "numbers/numbers.h"
#include "reader/keymapreader.h"
#include "support/reader_harness.h"

namespace {

using readertest::Reader;
using readertest::warningLine;
using testsupport::TempDir;
using namespace std::string_literals;

// ---- decimal conversion ----

struct DecimalCase {
    std::string text;
    int32_t value;
};

TEST(Decimal, ConvertsWholeStringsOnly)
{
    const DecimalCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {" \t12\r\n", 12},
        {"\v\f-3 ", -3},
        {"999999999", 999999999},
        {"1234567890", 1234567890},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"99999999999999999999999", 0},
        {"", 0},
        {" ", 0},
        {"+", 0},
        {"-", 0},
        {"+-1", 0},
        {"- 1", 0},
        {"1 2", 0},
        {"12a", 0},
        {"a12", 0},
        {"0x10", 0},
        {"1.5", 0},
        {"\x85" "5", 0},
        {"5\xa0", 0},
        {"5\0"s, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keyconv::toDecimal(c.text), c.value) << "'" << c.text << "'";
}

// The number forms of the console's keymap loader, which kmap2zmap reads.
TEST(Numbers, ConsoleForms)
{
    const struct {
        std::string text;
        int32_t value;
    } cases[] = {
        {"30", 30},
        {"0x1e", 30},
        {"0X1E", 30},
        {"036", 30},
        {"0", 0},
        {"00", 0},
        {" 0x2ff ", 767},
        {"-0x10", -16},
        {"+017", 15},
        {"0x", 0},      // no digits
        {"0x1g", 0},    // no hexadecimal digit
        {"08", 0},      // no octal digit
        {"0x7fffffff", INT32_MAX},
        {"0x80000000", 0}, // beyond the range
        {"1e", 0},
        {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keyconv::toConsoleNumber(c.text), c.value) << "'" << c.text << "'";
    // The magnitude bound holds in every base.
    EXPECT_EQ(keyconv::parseConsoleNumber("0xff", false, 255), 255);
    EXPECT_EQ(keyconv::parseConsoleNumber("0x100", false, 255), std::nullopt);
    EXPECT_EQ(keyconv::parseConsoleNumber("0400", false, 255), std::nullopt);
    EXPECT_EQ(keyconv::parseConsoleNumber("-1", false, 255), std::nullopt);
}

// ---- the keymaps column list ----

// Writes a file whose first line is "keymaps <arg>" and which then probes the
// column list: the line for key 10 + i puts one symbol into the i-th column
// (after i void symbols), so key 10 + i gets a record exactly when the list
// has an i-th entry, in the set of that entry.
std::string keymapsProbe(const std::string &arg, int probes)
{
    std::string text = "keymaps" + (arg.empty() ? std::string() : " " + arg) + "\n";
    for (int i = 0; i < probes; ++i) {
        text += "keycode " + std::to_string(10 + i) + " =";
        for (int k = 0; k < i; ++k)
            text += " VoidSymbol";
        text += " a";
        if (i == 0)
            text += " VoidSymbol"; // two symbols, so that the list is used
        text += "\n";
    }
    return text;
}

struct KeymapsCase {
    std::string arg; // empty: no argument at all
    std::vector<int> columns;
    std::vector<std::string> warnings; // messages, all on line 1
};

void PrintTo(const KeymapsCase &c, std::ostream *os) { *os << "keymaps '" << c.arg << "'"; }

class KeymapsTest : public ::testing::TestWithParam<KeymapsCase> {};

std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

TEST_P(KeymapsTest, SetsTheColumnList)
{
    const KeymapsCase &c = GetParam();
    const int probes = static_cast<int>(c.columns.size()) + 2;
    TempDir dir;
    const std::string name = dir.write("k.kmap", keymapsProbe(c.arg, probes));
    Reader r;
    r.read(name);

    // The i-th probe lands in the i-th column (narrowed to eight bits).
    for (int i = 0; i < probes; ++i) {
        const std::vector<int> sets = r.setsOf(static_cast<uint16_t>(10 + i));
        if (i < static_cast<int>(c.columns.size()))
            EXPECT_EQ(sets, std::vector<int>{c.columns[i] & 0xff}) << "column index " << i;
        else
            EXPECT_TRUE(sets.empty()) << "column index " << i << " should not exist";
    }

    // The keymaps line gives exactly the expected warnings; the probe lines
    // past the end of the list are none of our business here.
    std::vector<std::string> on_line1;
    for (const auto &w : r.warnings())
        if (w.rfind(warningLine(name, 1, ""), 0) == 0)
            on_line1.push_back(w);
    std::vector<std::string> expected;
    for (const auto &m : c.warnings)
        expected.push_back(warningLine(name, 1, m));
    EXPECT_EQ(on_line1, expected);
}

const char *const InvalidRange = "keymaps has an invalid range";

INSTANTIATE_TEST_SUITE_P(
    Arguments, KeymapsTest,
    ::testing::Values(
        KeymapsCase{"", {}, {"keymaps with more than one argument"}},
        KeymapsCase{"0-2", {0, 1, 2}, {}},
        KeymapsCase{"0-2,4,8-9", {0, 1, 2, 4, 8, 9}, {}},
        KeymapsCase{"4,0-1", {0, 1, 4}, {}},
        KeymapsCase{"2,2", {2, 2}, {}},
        KeymapsCase{"2,0-3,2-2,1", {0, 1, 1, 2, 2, 2, 3}, {}},
        KeymapsCase{"3,0-1,3,0,", {0, 0, 0, 1, 3, 3}, {}},
        KeymapsCase{"0-256", range(0, 256), {}},
        KeymapsCase{"0-257", {}, {InvalidRange}},
        KeymapsCase{"3-1", {}, {InvalidRange}},
        KeymapsCase{"5-", {}, {InvalidRange}},
        KeymapsCase{"1-2-3", {}, {InvalidRange}},
        KeymapsCase{"-5", {5}, {}},
        KeymapsCase{"--3", {}, {InvalidRange}},
        KeymapsCase{"1,,2", {0, 1, 2}, {}},
        KeymapsCase{"x", {0}, {}},
        KeymapsCase{"256", {256}, {}},
        KeymapsCase{"0-1 4", {0, 1}, {}},
        KeymapsCase{"7,3-1,0-300,2", {2, 7}, {InvalidRange, InvalidRange}},
        KeymapsCase{",", {0, 0}, {}},
        KeymapsCase{"-", {0}, {}},
        KeymapsCase{"1-2147483648", {}, {InvalidRange}}));

// ---- the line loop ----

struct LoopCase {
    const char *what;
    std::string text;
    std::vector<std::string> warnings; // "line:message"
    std::vector<int> keys;             // key codes that got records
};

void PrintTo(const LoopCase &c, std::ostream *os) { *os << c.what; }

class LoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopTest, ReadsLines)
{
    const LoopCase &c = GetParam();
    TempDir dir;
    const std::string name = dir.write("loop.kmap", c.text);
    Reader r;
    r.read(name);
    EXPECT_EQ(r.warnings(), readertest::warningLines(name, c.warnings));
    EXPECT_EQ(r.warningCount(), static_cast<int32_t>(c.warnings.size()));
    EXPECT_EQ(r.keycodes(), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LoopTest,
    ::testing::Values(
        LoopCase{"line numbers count blank and comment lines",
                 "\n# comment\n   \n\"\"\nkeymaps\n", {"5:keymaps with more than one argument"}, {}},
        LoopCase{"last line without a line end",
                 "keycode 2 = a b\nkeycode 3 = a b", {}, {2, 3}},
        LoopCase{"CR LF line ends", "keycode 2 = a b\r\nkeymaps\r\n",
                 {"2:keymaps with more than one argument"}, {2}},
        LoopCase{"alt_is_meta and strings are accepted whatever follows",
                 "alt_is_meta\nalt_is_meta keycode 2 = a b\nstrings as usual\n"
                 "strings keycode 3 = a b\n",
                 {}, {}},
        LoopCase{"directive words are case-sensitive and whole",
                 "Keymaps\nkeymapsx\nINCLUDE x\nCompose a\ncharsetx\n", {}, {}},
        LoopCase{"keycode may stand after other words", "shift keycode 30 = A\n", {}, {30}},
        LoopCase{"keycode without a symbol is ignored", "keycode 30 =\nkeycode 31 = \n", {}, {}},
        LoopCase{"keycode without = is ignored", "keycode 30 a b\nkeycode 31 == a\n", {}, {}},
        LoopCase{"a line without keycode is ignored", "string F1 = \"x\"\nfoo = bar\n", {}, {}},
        LoopCase{"keycode must be a whole token", "keycodes 30 = a\nKEYCODE 30 = a\n", {}, {}},
        LoopCase{"the first keycode token counts", "keycode keycode = a b\n",
                 {"1:keycode out of range [0..0x2ff]"}, {}},
        LoopCase{"include line holding keycode is an include line",
                 "include keycode 30 = a\n", {"1:include doesn't have exactly one argument"}, {}},
        LoopCase{"include without a name", "include\n",
                 {"1:include doesn't have exactly one argument"}, {}},
        LoopCase{"reading goes on after a rejected keycode line",
                 "keycode 0 = a\nkeycode 2 = a b\nkeymaps\n",
                 {"1:keycode out of range [0..0x2ff]", "3:keymaps with more than one argument"},
                 {2}},
        LoopCase{"a NUL byte ends the quoted token in a message",
                 "keycode 2 = a nosuch\0symbol\n"s,
                 {"1:symbol could not be parsed: nosuch"}, {2}},
        LoopCase{"a NUL line is an ordinary token", "\0\nkeymaps\n"s,
                 {"2:keymaps with more than one argument"}, {}}));

// Each warning of the reader's own directives, one per row: exact text, line
// number and count. The compose and charset ones are in compose_test.
TEST(ReaderWarnings, OneLinePerProblemAndCounted)
{
    TempDir dir;
    const std::string name = dir.write("w.kmap",
                                       "keycode 2 = a b\n"
                                       "keymaps\n"
                                       "keymaps 9-3,1\n"
                                       "include a b\n"
                                       "include\n"
                                       "include no-such-include-file-anywhere\n"
                                       "\n"
                                       "keymaps 0-999,5-1\n");
    Reader r;
    EXPECT_TRUE(r.read(name));
    const std::vector<std::string> expected = {
        warningLine(name, 2, "keymaps with more than one argument"),
        warningLine(name, 3, "keymaps has an invalid range"),
        warningLine(name, 4, "include doesn't have exactly one argument"),
        warningLine(name, 5, "include doesn't have exactly one argument"),
        warningLine(name, 6, "could not locate keymap include"),
        warningLine(name, 8, "keymaps has an invalid range"),
        warningLine(name, 8, "keymaps has an invalid range"),
    };
    EXPECT_EQ(r.warnings(), expected);
    EXPECT_EQ(r.warningCount(), 7);
}

// Lines are counted in 64 bits: a source of more than 2,147,483,647 lines
// (a stream of empty lines has no other limit) still names the line of a
// warning. Reading that many lines takes over a minute (about 25 million
// lines a second), so the counter's type is what is tested.
TEST(ReaderWarnings, LineNumbersGoBeyond32Bits)
{
    static_assert(std::numeric_limits<keyconv::LineNumber>::digits >= 63);
    static_assert(std::numeric_limits<keyconv::LineNumber>::is_integer);
}

// The warning lines reach standard error as whole lines, and the file is
// named as it was given on the command line.
TEST(ReaderWarnings, GoToStandardErrorNamingTheArgument)
{
    TempDir dir;
    dir.write("sub/w.kmap", "keycode 2 = a b\n\nkeymaps\n");
    const auto r = testsupport::runKeyconv({"./sub//w.kmap", "out.zmap"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "Warning: keymap file './sub//w.kmap', line 3: keymaps with more than one argument\n");
}

// ---- result and sorting ----

TEST(ParseKmap, ResultSaysWhetherTheTableHoldsRecords)
{
    TempDir dir;
    const std::string empty = dir.write("empty.kmap", "");
    const std::string none = dir.write("none.kmap", "# nothing\nkeymaps 0\n");
    const std::string some = dir.write("some.kmap", "keycode 2 = a b\n");
    Reader r;
    EXPECT_FALSE(r.read(empty));
    EXPECT_FALSE(r.read(none));
    EXPECT_TRUE(r.read(some));
    // Earlier files count: a file that adds nothing now gives true.
    EXPECT_TRUE(r.read(empty));
    EXPECT_TRUE(r.read(none));
    EXPECT_EQ(r.warningCount(), 0);
}

TEST(ParseKmap, SortsTheTableAtTheEndOfEveryFile)
{
    TempDir dir;
    const std::string first = dir.write("a.kmap", "keycode 40 = a b\nkeycode 3 = c d\n");
    const std::string second = dir.write("b.kmap", "keycode 20 = e f\nkeycode 3 = g\n");
    Reader r;
    auto sorted = [&r] {
        return std::is_sorted(r.keymap().begin(), r.keymap().end());
    };
    r.read(first);
    EXPECT_TRUE(sorted());
    ASSERT_EQ(r.keymap().size(), 4u);
    EXPECT_EQ(r.keymap().front().keycode, 3);
    r.read(second);
    EXPECT_TRUE(sorted());
    EXPECT_EQ(r.setsOf(20), (std::vector<int>{0, 1}));
    EXPECT_EQ(r.keymap().front().keycode, 3);
}

// Every call starts with the default columns and line numbers, whatever the
// file read before it did.
TEST(ParseKmap, EachFileStartsFresh)
{
    TempDir dir;
    const std::string first = dir.write("a.kmap", "keymaps 5-6\nkeycode 2 = a b\n");
    const std::string second = dir.write("b.kmap", "keycode 3 = a b\nkeymaps\n");
    Reader r;
    r.read(first);
    r.read(second);
    EXPECT_EQ(r.setsOf(2), (std::vector<int>{5, 6}));
    EXPECT_EQ(r.setsOf(3), (std::vector<int>{0, 1}));
    EXPECT_EQ(r.warnings(),
              std::vector<std::string>{warningLine(second, 2, "keymaps with more than one argument")});
}

// A long line, read without a length limit, counts as one line.
TEST(ParseKmap, ReadsLongLines)
{
    TempDir dir;
    const std::string name =
        dir.write("long.kmap", "keycode 2 = a" + std::string(300000, ' ') + "b\nkeymaps\n");
    Reader r;
    r.read(name);
    EXPECT_EQ(r.setsOf(2), (std::vector<int>{0, 1}));
    EXPECT_EQ(r.warnings(),
              std::vector<std::string>{warningLine(name, 2, "keymaps with more than one argument")});
}

} // namespace
