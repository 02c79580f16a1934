// SPDX-License-Identifier: MIT
// The keymap model: insert-or-replace on the mapping table, its sort order,
// the compose table and the warning counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/format.h"
#include "model/mappingtable.h"
#include "support/mapping_text.h"
#include "support/reader_harness.h"
#include "support/run.h"

namespace {

using ZKeyboardMap::Mapping;

// Compares all six fields, because Mapping's operator< looks only at key code and set (see
// OtherFieldsIgnored below); a replaced record must match in every field, not just sort level with
// the expected one.
bool same(const Mapping &a, const Mapping &b)
{
    return a.keycode == b.keycode && a.unicode == b.unicode && a.zvcode == b.zvcode
           && a.modifiers == b.modifiers && a.flags == b.flags && a.special == b.special;
}

// Writes one line per record through testsupport::describe, in table order, so a failure message
// shows both whole tables for comparison.
std::string show(const std::vector<Mapping> &table)
{
    std::string out;
    for (const Mapping &m : table)
        out += testsupport::describe(m) + "\n";
    return out;
}

// A step on the table: an insert-or-replace, or a sort.
struct Step {
    // When true the step calls sort() and its record is ignored; when false the record goes to
    // update().
    bool sort = false;
    Mapping record{};
};
// Arguments come in the order key code, set, unicode, then the rest, not in Mapping's field order,
// which the brace list below rebuilds. Most cases only need a key, a set and a unicode value that
// tells records apart, so zvcode defaults to 0x41.
Step put(uint16_t keycode, uint8_t modifiers, uint16_t unicode, uint32_t zvcode = 0x41,
         uint8_t flags = 0, uint16_t special = 0)
{
    return {false, {keycode, unicode, zvcode, modifiers, flags, special}};
}
// The record stays value-initialised; only the sort flag matters.
const Step kSort{true, {}};

struct TableCase {
    const char *name;
    std::vector<Step> steps;
    // Compared in full, order included, so an extra, missing or misplaced record fails the case.
    std::vector<Mapping> expected; // the whole table, in table order
};

void PrintTo(const TableCase &c, std::ostream *os) { *os << c.name; }

class MappingTableTest : public ::testing::TestWithParam<TableCase> {};

// The same steps give the same table whether records are found through the
// index or, as when its memory cannot be had, by a scan.
TEST_P(MappingTableTest, Contents)
{
    // Each case is replayed on a fresh table in both modes, and SCOPED_TRACE tags any failure with
    // the mode that produced it.
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indexed" : "scanned");
        keyconv::MappingTable t(indexed);
        for (const Step &s : GetParam().steps) {
            if (s.sort)
                t.sort();
            else
                t.update(s.record);
        }
        const auto &table = t.records();
        const auto &expected = GetParam().expected;
        // The size check comes first so the loop never indexes past either vector, and the loop
        // stops at the first differing record.
        bool equal = table.size() == expected.size();
        for (std::size_t i = 0; equal && i < table.size(); ++i)
            equal = same(table[i], expected[i]);
        EXPECT_TRUE(equal) << "table:\n" << show(table) << "expected:\n" << show(expected);
    }
}

// Takes the same argument order as put(), so that put(30, 1, 0x41) in a case's steps and rec(30,
// 1, 0x41) in its expected table describe the same record.
Mapping rec(uint16_t keycode, uint8_t modifiers, uint16_t unicode, uint32_t zvcode = 0x41,
            uint8_t flags = 0, uint16_t special = 0)
{
    return {keycode, unicode, zvcode, modifiers, flags, special};
}

// A worked trace of AppendedRecordsMergeIntoPlace: the first sort gives 10, 30, 50. The next five
// puts append 40, 20/1, 60, 5 and 20/0 in that order after them. The second sort merges everything
// into 5, 10, 20/0, 20/1, 30, 40, 50, 60. The last three puts then replace 20/1, 50 and 5 where
// they stand. No third sort is needed for the order to hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, MappingTableTest,
    ::testing::Values(
        TableCase{"Empty", {}, {}},
        TableCase{"SameKeyTwiceReplaces",
                  {put(30, 0, 0x61, 0x41), put(30, 0, 0x62, 0x42, 0x02, 0x0007)},
                  {rec(30, 0, 0x62, 0x42, 0x02, 0x0007)}},
        TableCase{"OtherSetAppends",
                  {put(30, 0, 0x61), put(30, 1, 0x41)},
                  {rec(30, 0, 0x61), rec(30, 1, 0x41)}},
        TableCase{"ReplaceKeepsPlace",
                  {put(31, 0, 0x62), put(30, 0, 0x61), put(29, 0, 0x60), put(30, 0, 0x7a)},
                  {rec(31, 0, 0x62), rec(30, 0, 0x7a), rec(29, 0, 0x60)}},
        // Arguments are stored as given, whatever they mean.
        TableCase{"ValuesStoredUnchecked",
                  {put(0, 0xff, 0xffff, 0x01ffffff, 0xff, 0xffff)},
                  {rec(0, 0xff, 0xffff, 0x01ffffff, 0xff, 0xffff)}},
        TableCase{"SortByKeycodeThenSet",
                  {put(31, 0, 0x62), put(30, 2, 0x61), put(30, 1, 0x41), kSort},
                  {rec(30, 1, 0x41), rec(30, 2, 0x61), rec(31, 0, 0x62)}},
        TableCase{"HighSetSortsLast",
                  {put(30, 0x80, 1), put(30, 0xff, 2), put(30, 0x7f, 3), put(30, 0, 4), kSort},
                  {rec(30, 0, 4), rec(30, 0x7f, 3), rec(30, 0x80, 1), rec(30, 0xff, 2)}},
        TableCase{"KeycodeComparedAsWholeNumber",
                  {put(0x2ff, 0, 1), put(0x100, 0, 2), put(0xff, 0xff, 3), put(1, 0xff, 4), kSort},
                  {rec(1, 0xff, 4), rec(0xff, 0xff, 3), rec(0x100, 0, 2), rec(0x2ff, 0, 1)}},
        TableCase{"ReplacedAfterSortKeepsPlace",
                  {put(31, 0, 0x62), put(30, 2, 0x61), put(30, 1, 0x41), kSort, put(31, 0, 0x63),
                   put(30, 1, 0x42)},
                  {rec(30, 1, 0x42), rec(30, 2, 0x61), rec(31, 0, 0x63)}},
        TableCase{"AppendedAfterSortStaysAtEnd",
                  {put(31, 0, 0x62), put(30, 0, 0x61), kSort, put(2, 0, 0x32), put(1, 0, 0x31),
                   put(30, 0, 0x7a)},
                  {rec(30, 0, 0x7a), rec(31, 0, 0x62), rec(2, 0, 0x32), rec(1, 0, 0x31)}},
        // Replacing must still find the right record once sorting has moved
        // everything around, and again after a second sort.
        TableCase{"ReplaceFindsMovedRecords",
                  {put(5, 0, 1), put(4, 0, 2), put(3, 0, 3), kSort, put(2, 0, 4), put(5, 0, 5),
                   kSort, put(2, 0, 6), put(3, 0, 7), put(4, 1, 8)},
                  {rec(2, 0, 6), rec(3, 0, 7), rec(4, 0, 2), rec(5, 0, 5), rec(4, 1, 8)}},
        // Records appended after a sort go between, before and after the
        // sorted ones, and are found again afterwards.
        TableCase{"AppendedRecordsMergeIntoPlace",
                  {put(10, 0, 1), put(30, 0, 2), put(50, 0, 3), kSort, put(40, 0, 4), put(20, 1, 5),
                   put(60, 0, 6), put(5, 0, 7), put(20, 0, 8), kSort, put(20, 1, 9), put(50, 0, 10),
                   put(5, 0, 11)},
                  {rec(5, 0, 11), rec(10, 0, 1), rec(20, 0, 8), rec(20, 1, 9), rec(30, 0, 2),
                   rec(40, 0, 4), rec(50, 0, 10), rec(60, 0, 6)}},
        // Appended records already in order are not sorted again; those that
        // all go after the rest leave every record where it was, those that
        // go between move the rest, and each is found again afterwards.
        TableCase{"AppendedInOrderAfterTheRest",
                  {put(1, 0, 1), put(2, 0, 2), kSort, put(2, 1, 3), put(3, 0, 4), kSort,
                   put(2, 1, 5), put(1, 0, 6), put(3, 0, 7)},
                  {rec(1, 0, 6), rec(2, 0, 2), rec(2, 1, 5), rec(3, 0, 7)}},
        TableCase{"AppendedInOrderBetweenTheRest",
                  {put(10, 0, 1), put(30, 0, 2), kSort, put(20, 0, 3), put(40, 0, 4), kSort,
                   put(30, 0, 5), put(20, 0, 6), put(40, 0, 7), put(10, 0, 8)},
                  {rec(10, 0, 8), rec(20, 0, 6), rec(30, 0, 5), rec(40, 0, 7)}},
        TableCase{"SortIsIdempotent",
                  {put(2, 0, 1), put(1, 0, 2), kSort, kSort, put(1, 0, 3)},
                  {rec(1, 0, 3), rec(2, 0, 1)}},
        // Key codes outside what the reader stores still follow the rules.
        TableCase{"KeycodesBeyondTheReaderRange",
                  {put(0xffff, 1, 1), put(0x300, 0, 2), put(0xffff, 1, 3), kSort, put(0x300, 0, 4)},
                  {rec(0x300, 0, 4), rec(0xffff, 1, 3)}}),
    [](const auto &info) { return std::string(info.param.name); });

struct OrderCase {
    const char *name;
    Mapping a, b;
    // When both this and b_before_a are false, neither record orders before the other, so the two
    // count as equivalent, as in OtherFieldsIgnored.
    bool a_before_b;
    bool b_before_a;
};

void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class MappingOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(MappingOrder, LessThan)
{
    const OrderCase &c = GetParam();
    // Checking both directions catches an operator that answers true both ways, or one that
    // ignores the set when the key codes are equal.
    EXPECT_EQ(c.a < c.b, c.a_before_b);
    EXPECT_EQ(c.b < c.a, c.b_before_a);
}

// SetHighBitIsLarge and KeycodeTopBit require set 0x80 to follow 0x7f and key code 0x8000 to
// follow 0x7fff, so neither field may be compared as a signed value.
INSTANTIATE_TEST_SUITE_P(
    Cases, MappingOrder,
    ::testing::Values(
        OrderCase{"LowerKeycodeFirst", rec(30, 0xff, 0), rec(31, 0, 0), true, false},
        OrderCase{"LowerSetFirst", rec(30, 1, 0), rec(30, 2, 0), true, false},
        OrderCase{"SetHighBitIsLarge", rec(30, 0x7f, 0), rec(30, 0x80, 0), true, false},
        OrderCase{"KeycodeAbove255", rec(0xff, 0, 0), rec(0x100, 0, 0), true, false},
        OrderCase{"KeycodeTopBit", rec(0x7fff, 0, 0), rec(0x8000, 0, 0), true, false},
        // Only key code and set take part.
        OrderCase{"OtherFieldsIgnored", rec(30, 1, 0x0001, 0x01000000, 0xff, 0xffff),
                  rec(30, 1, 0xffff, 0x00000001, 0x00, 0x0000), false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeymapModel, StartsEmpty)
{
    // A reader that has read nothing must hold no records, no compose rules and a zero count.
    readertest::Reader r;
    EXPECT_TRUE(r.keymap().empty());
    EXPECT_TRUE(r.keycompose().empty());
    EXPECT_EQ(r.warningCount(), 0);
}

// Reads `files` in order into one model, as the driver does.
struct Parsed {
    std::vector<bool> results;
    std::vector<std::string> warnings;
    int32_t count = 0;
    std::vector<Mapping> keymap;
    std::vector<ZKeyboardMap::Composing> keycompose;
};

// Every file gets its own name in one temporary directory and is read by the same reader in turn,
// so records, compose rules and warnings accumulate across files. Everything is copied out before
// the directory goes away.
Parsed parseAll(const std::vector<std::string> &files)
{
    testsupport::TempDir dir;
    readertest::Reader reader;
    Parsed r;
    for (std::size_t i = 0; i < files.size(); ++i)
        r.results.push_back(reader.read(dir.write("in" + std::to_string(i) + ".kmap", files[i])));
    r.warnings = reader.warnings();
    r.count = reader.warningCount();
    r.keymap = reader.keymap();
    r.keycompose = reader.keycompose();
    return r;
}

TEST(KeymapModel, WarningCountAddsUpOverFiles)
{
    // Escape parses, so there are three warnings in all: bogus in the first file, then nope and
    // nada in the second. The count runs on across files and is not reset for each one.
    const Parsed r = parseAll({"keymaps 0\nkeycode 1 = Escape\nkeycode 2 = bogus\n",
                               "keymaps 0\nkeycode 3 = nope\nkeycode 4 = nada\n"});
    EXPECT_EQ(r.results, (std::vector<bool>{true, true}));
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.warnings.size(), 3u);
}

TEST(KeymapModel, NoWarningsCountZero)
{
    const Parsed r = parseAll({"keymaps 0\nkeycode 1 = Escape\n"});
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(r.warnings.empty());
}

TEST(KeymapModel, TableSortedWhenParseReturns)
{
    // Three keys with two sets each give six records. Key 1 is read last yet must come first, so
    // the table is sorted after the last read. The strict comparison also rules out two records
    // with the same key and set.
    const Parsed r = parseAll({"keymaps 0,1\nkeycode 3 = Tab Tab\nkeycode 2 = Escape Escape\n",
                               "keymaps 0,1\nkeycode 1 = Escape Escape\n"});
    ASSERT_EQ(r.keymap.size(), 6u);
    for (std::size_t i = 1; i < r.keymap.size(); ++i)
        EXPECT_TRUE(r.keymap[i - 1] < r.keymap[i]) << show(r.keymap);
    EXPECT_EQ(r.keymap[0].keycode, 1);
}

TEST(KeymapModel, LaterFileRedefinesInPlace)
{
    // once holds key 1 mapped to Tab on its own. In both, the second file redefines key 1, and
    // same() requires the first record to equal once's in every field. So the replacement is
    // whole, and key 1 keeps its place ahead of key 2.
    const Parsed once = parseAll({"keymaps 0\nkeycode 1 = Tab\n"});
    const Parsed both = parseAll({"keymaps 0\nkeycode 1 = Escape\nkeycode 2 = Escape\n",
                                  "keymaps 0\nkeycode 1 = Tab\n"});
    ASSERT_EQ(once.keymap.size(), 1u);
    ASSERT_EQ(both.keymap.size(), 2u);
    EXPECT_TRUE(same(both.keymap[0], once.keymap[0])) << show(both.keymap);
}

// Compose rules are appended in reading order, repeats and conflicts kept.
TEST(KeymapModel, ComposeRulesAppendedInOrder)
{
    // Four rules: two are identical and one gives the same pair a different result. The second
    // file has no keymaps line, yet its compose rules are still read.
    const Parsed r = parseAll({"keymaps 0\nkeycode 1 = Escape\n"
                               "compose 'a' 'b' to 'c'\ncompose 'a' 'b' to 'c'\n",
                               "compose 'a' 'b' to 'd'\ncompose 'x' 'y' to 'z'\n"});
    const std::vector<std::vector<uint16_t>> expected = {
        {'a', 'b', 'c'}, {'a', 'b', 'c'}, {'a', 'b', 'd'}, {'x', 'y', 'z'}};
    ASSERT_EQ(r.keycompose.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.keycompose[i].first, expected[i][0]) << i;
        EXPECT_EQ(r.keycompose[i].second, expected[i][1]) << i;
        EXPECT_EQ(r.keycompose[i].result, expected[i][2]) << i;
    }
}

// parseKmap reports whether the table holds anything yet; since it never
// shrinks, only the first file can fail.
TEST(KeymapModel, ParseResultFollowsTheTable)
{
    // Trace: the empty file leaves no records, so false. The compose-only file adds a rule but no
    // mapping, so false again, though the rule is kept. The third file adds key 1, so true. The
    // last file is empty but the table keeps key 1, so true.
    const Parsed r = parseAll({"", "compose 'a' 'b' to 'c'\n", "keymaps 0\nkeycode 1 = Escape\n", ""});
    EXPECT_EQ(r.results, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(r.keycompose.size(), 1u);
}

} // namespace
