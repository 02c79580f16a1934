// SPDX-License-Identifier: MIT
// The two output forms byte for byte: the zmap file (and reading it back
// with loadZmap) and the header source. The writers take the tables as they
// are given, so their own ordering shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keyboardmap.h"
#include "support/output_examples.h"
#include "support/writing.h"
#include "writers/headerwriter.h"

namespace {

using examples::bytes;
using keyconv::ByteDevice;
using testsupport::Form;
using testsupport::Model;
using testsupport::written;
using ZKeyboardMap::Composing;
using ZKeyboardMap::Mapping;

// The mapping of the example model; its 12-byte encoding is cut out of the example zmap as
// kEscapeRecord, right after the 16-byte header.
const Mapping kEscape{1, 0xffff, 0x01000000, 0x00, 0x00, 0x0000};
// The compose rule of the example model, encoded in the six bytes after kEscape's record.
const Composing kGraveA{0x0060, 0x0061, 0x00e0};
// Every field at a value that shows its width and byte order.
const Mapping kHighBits{0x2ff, 0x00e9, 0x3e012345, 0x80, 0x0f, 0x0300};
// Each 16-bit field has two different nonzero bytes, so a swapped or dropped byte changes the
// output.
const Composing kWide{0xfffe, 0x1234, 0xabcd};

// Sixteen header bytes: four magic bytes, version 1 as a big-endian 32-bit word, then the mapping
// count and the compose count as big-endian 32-bit words; only the low byte of each count is set,
// so the helper covers 0 to 255 records.
std::string zmapHeader(uint8_t mappings, uint8_t composes)
{
    return bytes({0x5A, 0x4D, 0x41, 0x50, 0, 0, 0, 1, 0, 0, 0, mappings, 0, 0, 0, composes});
}

// Offsets 16 and 28 follow from the 16-byte header and one 12-byte mapping record in the example
// output.
const std::string kEscapeRecord = examples::kExampleZmap.substr(16, 12);
const std::string kGraveARecord = examples::kExampleZmap.substr(28, 6);
// Big-endian, field by field: key code 0x02ff, unicode 0x00e9, the 32-bit zvcode, then modifiers
// and flags as single bytes and the 16-bit special word.
const std::string kHighBitsRecord =
    bytes({0x02, 0xff, 0x00, 0xe9, 0x3e, 0x01, 0x23, 0x45, 0x80, 0x0f, 0x03, 0x00});
// The three 16-bit fields of kWide, first, second and result, each high byte first.
const std::string kWideRecord = bytes({0xff, 0xfe, 0x12, 0x34, 0xab, 0xcd});

// One zmap writer case: name labels it in test output and in the generated test name, model holds
// the two tables in the order they are written, expected is the full output.
struct ZmapCase {
    const char *name;
    Model model;
    std::string expected;
};

void PrintTo(const ZmapCase &c, std::ostream *os) { *os << c.name; }

class ZmapLayout : public ::testing::TestWithParam<ZmapCase> {};

TEST_P(ZmapLayout, BytesExactly)
{
    const ZmapCase &c = GetParam();
    const std::string out = written(c.model, Form::Zmap);
    EXPECT_EQ(out, c.expected);
    // The length follows from fixed record widths: 16 header bytes, 12 per mapping and 6 per
    // compose rule, so the example model gives 16 + 12 + 6 = 34.
    EXPECT_EQ(out.size(), 16 + 12 * c.model.keymap.size() + 6 * c.model.keycompose.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZmapLayout,
    ::testing::Values(
        ZmapCase{"Example", {{kEscape}, {kGraveA}}, examples::kExampleZmap},
        ZmapCase{"EmptyComposeTable", {{kEscape}, {}}, zmapHeader(1, 0) + kEscapeRecord},
        ZmapCase{"EmptyMappingTable", {{}, {kGraveA}}, zmapHeader(0, 1) + kGraveARecord},
        ZmapCase{"BothEmpty", {}, zmapHeader(0, 0)},
        ZmapCase{"HighBitsUnchanged", {{kHighBits}, {kWide}}, zmapHeader(1, 1) + kHighBitsRecord + kWideRecord},
        // The writer keeps table order; sorting is the reader's job.
        ZmapCase{"TableOrderKept",
                 {{kHighBits, kEscape}, {kWide, kGraveA}},
                 zmapHeader(2, 2) + kHighBitsRecord + kEscapeRecord + kWideRecord + kGraveARecord},
        ZmapCase{"RepeatedComposeRulesAllWritten",
                 {{kEscape}, {kGraveA, kGraveA}},
                 zmapHeader(1, 2) + kEscapeRecord + kGraveARecord + kGraveARecord}),
    [](const auto &info) { return std::string(info.param.name); });

// The four fixed lines before the mapping rows: the include guard and the opening of the mapping
// array.
const std::string kTop = "#ifndef ZEVDEVKEYBOARDHANDLER_DEFAULTMAP_H\n"
                         "#define ZEVDEVKEYBOARDHANDLER_DEFAULTMAP_H\n"
                         "\n"
                         "const ZKeyboardMap::Mapping ZEvdevKeyboardHandler::s_keymap_default[] = {\n";
// Three lines between the tables: the end of the mapping array, a blank line and the opening of
// the compose array.
const std::string kMiddle =
    "};\n"
    "\n"
    "const ZKeyboardMap::Composing ZEvdevKeyboardHandler::s_keycompose_default[] = {\n";
// Three closing lines, so the fixed text adds 4 + 3 + 3 = 10 newlines to the one per record.
const std::string kBottom = "};\n"
                            "\n"
                            "#endif\n";

// The expected text is assembled as kTop, mapping_rows, kMiddle, compose_rows, kBottom, so a case
// gives only its rows, each ending in a newline.
struct HeaderCase {
    const char *name;
    Model model;
    std::string mapping_rows;
    std::string compose_rows;
};

void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

class HeaderLayout : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderLayout, TextExactly)
{
    const HeaderCase &c = GetParam();
    const std::string out = written(c.model, Form::Header);
    EXPECT_EQ(out, kTop + c.mapping_rows + kMiddle + c.compose_rows + kBottom);
    // One line per record plus the ten fixed lines: the example model gives 1 + 1 + 10 = 12
    // newlines.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'),
              std::ptrdiff_t(c.model.keymap.size() + c.model.keycompose.size() + 10));
}

// Mapping rows print the key code as a decimal padded to three places and the other fields as
// lowercase hexadecimal of fixed width, 4, 8, 2, 2 and 4 digits; compose rows print three 4-digit
// fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderLayout,
    ::testing::Values(
        HeaderCase{"EmptyComposeTable",
                   {{kEscape}, {}},
                   "    {   1, 0xffff, 0x01000000, 0x00, 0x00, 0x0000 },\n",
                   ""},
        HeaderCase{"EmptyMappingTable", {{}, {kGraveA}}, "", "    { 0x0060, 0x0061, 0x00e0 },\n"},
        HeaderCase{"BothEmpty", {}, "", ""},
        HeaderCase{"KeycodePadding",
                   {{{1, 0x0031, 0x31, 0, 0, 0}, {42, 0xffff, 0x01000020, 0, 0x04, 0x0001},
                     {767, 0xffff, 0x01ffffff, 0x01, 0, 0}},
                    {}},
                   "    {   1, 0x0031, 0x00000031, 0x00, 0x00, 0x0000 },\n"
                   "    {  42, 0xffff, 0x01000020, 0x00, 0x04, 0x0001 },\n"
                   "    { 767, 0xffff, 0x01ffffff, 0x01, 0x00, 0x0000 },\n",
                   ""},
        // zmapdump writes the header of any zmap: a key code past three
        // digits widens its field, as "%3d" does.
        HeaderCase{"KeycodesBeyondThreeDigits",
                   {{{0, 0x0030, 0x30, 0, 0, 0}, {1000, 0, 0, 0, 0, 0}, {65535, 0xffff, 0, 0, 0, 0}},
                    {}},
                   "    {   0, 0x0030, 0x00000030, 0x00, 0x00, 0x0000 },\n"
                   "    { 1000, 0x0000, 0x00000000, 0x00, 0x00, 0x0000 },\n"
                   "    { 65535, 0xffff, 0x00000000, 0x00, 0x00, 0x0000 },\n",
                   ""},
        HeaderCase{"HighBitsAllDigits",
                   {{kHighBits, {2, 0xffff, 0x20000000, 0xff, 0x08, 0x017f}}, {kWide}},
                   "    { 767, 0x00e9, 0x3e012345, 0x80, 0x0f, 0x0300 },\n"
                   "    {   2, 0xffff, 0x20000000, 0xff, 0x08, 0x017f },\n",
                   "    { 0xfffe, 0x1234, 0xabcd },\n"},
        HeaderCase{"RepeatedComposeRulesAllWritten",
                   {{kEscape}, {kGraveA, kWide, kGraveA}},
                   "    {   1, 0xffff, 0x01000000, 0x00, 0x00, 0x0000 },\n",
                   "    { 0x0060, 0x0061, 0x00e0 },\n"
                   "    { 0xfffe, 0x1234, 0xabcd },\n"
                   "    { 0x0060, 0x0061, 0x00e0 },\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// The example model, one mapping and one compose rule, must give the shared example header of 1 +
// 1 + 10 = 12 lines.
TEST(HeaderLayoutExample, TwelveLines)
{
    EXPECT_EQ(written({{kEscape}, {kGraveA}}, Form::Header), examples::kExampleHeader);
}

// Compose records handed over in batches, as a reader of a long stream does,
// give the same text as the whole table: whatever the batch sizes, empty
// batches included.
TEST(HeaderFromBatches, SameTextAsFromTheTable)
{
    // Five records with repeats, so a batch given twice or skipped changes the text.
    const std::vector<ZKeyboardMap::Composing> compose = {kGraveA, kWide, kGraveA, kWide, kGraveA};
    const std::vector<ZKeyboardMap::Mapping> keymap = {kEscape, kHighBits};
    keyconv::MemoryDevice whole;
    ASSERT_TRUE(keyconv::writeDefaultKeymapHeader(whole, keymap, compose));
    // Batch lists: none at all, one batch of all five, one record each, empty batches between full
    // ones, and an empty batch at the end; each non-empty list sums to five.
    const std::vector<std::vector<std::size_t>> batchings = {
        {}, {5}, {1, 1, 1, 1, 1}, {0, 2, 0, 3}, {4, 1, 0},
    };
    for (const auto &sizes : batchings) {
        std::size_t batch = 0, given = 0;
        // An empty list sends no records, so that case is checked against a header written from an
        // empty compose table instead of against whole.
        const std::size_t total = sizes.empty() ? 0 : compose.size();
        keyconv::MemoryDevice out;
        ASSERT_TRUE(keyconv::writeDefaultKeymapHeader(
            out, keymap, [&](std::vector<ZKeyboardMap::Composing> &next) {
                // Each call appends the next batch, zero once the list is used up, and returns
                // true while more batches remain; for {4, 1, 0} the calls give 4, 1 and 0 records
                // and only the third returns false.
                const std::size_t n = batch < sizes.size() ? sizes[batch++] : 0;
                next.insert(next.end(), compose.begin() + long(given),
                            compose.begin() + long(given + n));
                given += n;
                return batch < sizes.size();
            }));
        if (total == 0)
            EXPECT_EQ(out.bytes(), written({keymap, {}}, Form::Header));
        else
            EXPECT_EQ(out.bytes(), whole.bytes()) << sizes.size() << " batches";
    }
}

// Splits at each newline and drops the newline itself; text after the last newline is not
// returned, so a\nb\n gives a and b.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

// A model whose table order is not sorted: both writers follow the table.
const Model kMixed{{{31, 0x0062, 0x42, 0x00, 0x02, 0}, {30, 0x0041, 0x41, 0x01, 0x02, 0},
                    {30, 0x0061, 0x41, 0x00, 0x02, 0}, {767, 0xffff, 0x01ffffff, 0xff, 0, 0},
                    {1, 0xffff, 0x01000000, 0x80, 0x04, 0x0080}},
                   {kWide, kGraveA}};

TEST(HeaderRows, FixedLengthsAndSameOrderAsZmap)
{
    // The header and the zmap are both written from kMixed, whose tables are not sorted, and are
    // compared row by row below.
    const std::vector<std::string> lines = splitLines(written(kMixed, Form::Header));
    ASSERT_EQ(lines.size(), kMixed.keymap.size() + kMixed.keycompose.size() + 10);
    ZKeyboardMap::Zmap z;
    ASSERT_TRUE(ZKeyboardMap::loadZmap(written(kMixed, Form::Zmap), z));
    ASSERT_EQ(z.keymap.size(), kMixed.keymap.size());
    for (std::size_t i = 0; i < z.keymap.size(); ++i) {
        const std::string &row = lines[4 + i];
        // Row i follows the four lines of kTop; every key code in kMixed has at most three digits,
        // so each row is 52 characters, with the key code at 6 to 8 and the modifiers byte, 0x
        // prefix included, at 31 to 34, which stoul with base 16 accepts.
        ASSERT_EQ(row.size(), 52u) << row;
        EXPECT_EQ(std::stoi(row.substr(6, 3)), z.keymap[i].keycode) << row;
        EXPECT_EQ(std::stoul(row.substr(31, 4), nullptr, 16), z.keymap[i].modifiers) << row;
    }
    for (std::size_t i = 0; i < z.keycompose.size(); ++i) {
        // Compose rows follow the mapping rows and the three lines of kMiddle; each is 31
        // characters, with the first field at 6 to 11.
        const std::string &row = lines[4 + z.keymap.size() + 3 + i];
        ASSERT_EQ(row.size(), 31u) << row;
        EXPECT_EQ(std::stoul(row.substr(6, 6), nullptr, 16), z.keycompose[i].first) << row;
    }
}

// Takes `room` bytes, then refuses every write (as a full disk does).
class RefusingDevice : public ByteDevice {
public:
    explicit RefusingDevice(std::size_t room) : m_room(room) {}
    // Refuses the whole write if it does not fit and then has no room left, so every later write
    // fails too; a write that fits exactly still succeeds.
    bool writeBytes(std::string_view bytes) override
    {
        if (bytes.size() > m_room) {
            m_room = 0;
            return false;
        }
        m_room -= bytes.size();
        return true;
    }
    std::size_t readBytes(char *, std::size_t) override { return 0; }

private:
    std::size_t m_room;
};

// A refused write anywhere, in the first bytes or at the very last one,
// makes the writer return false.
struct FailCase {
    const char *name;
    Form form;
    int keycodes;     // records in modifier sets 0..9 for key codes 1..keycodes
    long short_by;    // room: this many bytes less than the whole output
};

void PrintTo(const FailCase &c, std::ostream *os) { *os << c.name; }

class WriterFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(WriterFailure, RefusedWriteGivesFalse)
{
    const FailCase &c = GetParam();
    Model m;
    // With keycodes 767 the model has 7670 mapping records, so the refused last byte comes after a
    // long run of accepted writes.
    for (int k = 1; k <= c.keycodes; ++k)
        for (uint8_t mods = 0; mods < 10; ++mods)
            m.keymap.push_back({uint16_t(k), 0x61, 0x41, mods, 0, 0});
    m.keycompose.push_back(kGraveA);
    const std::size_t whole = written(m, c.form).size();
    // min clamps short_by to the whole size, so 1 << 20 gives room 0 and refuses the very first
    // write instead of wrapping the size_t; short_by 1 refuses only the last byte.
    RefusingDevice out(whole - static_cast<std::size_t>(std::min<long>(c.short_by, long(whole))));
    EXPECT_FALSE(testsupport::generate(m, c.form, out));
    // The same model with exactly enough room succeeds, so the false above comes from the refused
    // write.
    RefusingDevice roomy(whole);
    EXPECT_TRUE(testsupport::generate(m, c.form, roomy));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterFailure,
                         ::testing::Values(FailCase{"ZmapHeaderWords", Form::Zmap, 1, 1 << 20},
                                           FailCase{"ZmapLastByte", Form::Zmap, 767, 1},
                                           FailCase{"HeaderFirstLine", Form::Header, 1, 1 << 20},
                                           FailCase{"HeaderLastByte", Form::Header, 767, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LoadZmap, RoundTrip)
{
    ZKeyboardMap::Zmap z;
    std::string error;
    // Writing kMixed and reading it back must give each field of each record unchanged and in
    // table order, unsorted order and high modifier values included.
    ASSERT_TRUE(ZKeyboardMap::loadZmap(written(kMixed, Form::Zmap), z, &error)) << error;
    ASSERT_EQ(z.keymap.size(), kMixed.keymap.size());
    for (std::size_t i = 0; i < z.keymap.size(); ++i) {
        const Mapping &a = z.keymap[i], &b = kMixed.keymap[i];
        EXPECT_EQ(a.keycode, b.keycode);
        EXPECT_EQ(a.unicode, b.unicode);
        EXPECT_EQ(a.zvcode, b.zvcode);
        EXPECT_EQ(a.modifiers, b.modifiers);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.special, b.special);
    }
    ASSERT_EQ(z.keycompose.size(), kMixed.keycompose.size());
    for (std::size_t i = 0; i < z.keycompose.size(); ++i) {
        EXPECT_EQ(z.keycompose[i].first, kMixed.keycompose[i].first);
        EXPECT_EQ(z.keycompose[i].second, kMixed.keycompose[i].second);
        EXPECT_EQ(z.keycompose[i].result, kMixed.keycompose[i].result);
    }
}

struct BadZmap {
    const char *name;
    std::string bytes;
};

void PrintTo(const BadZmap &c, std::ostream *os) { *os << c.name; }

class LoadZmapRejects : public ::testing::TestWithParam<BadZmap> {};

TEST_P(LoadZmapRejects, LeavesOutputAlone)
{
    ZKeyboardMap::Zmap z;
    // A compose record placed before the call shows that a rejected input leaves both tables as
    // they were.
    z.keycompose.push_back(kWide);
    std::string error;
    EXPECT_FALSE(ZKeyboardMap::loadZmap(GetParam().bytes, z, &error));
    // A rejection must also put a message into error.
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(z.keymap.empty());
    ASSERT_EQ(z.keycompose.size(), 1u);
    EXPECT_EQ(z.keycompose[0].first, kWide.first);
}

const std::string kEx = examples::kExampleZmap;

// Byte 7 is the low byte of the version word and byte 4 its high byte; HeaderOnlyWithCounts,
// TruncatedRecord and TrailingByte have the wrong length for their counts, and the Huge rows claim
// 0xffffffff records in a short input.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadZmapRejects,
    ::testing::Values(
        BadZmap{"Empty", ""}, BadZmap{"ShorterThanHeader", kEx.substr(0, 15)},
        BadZmap{"BadMagic", "ZMAQ" + kEx.substr(4)},
        BadZmap{"LowercaseMagic", "zmap" + kEx.substr(4)},
        BadZmap{"VersionZero", kEx.substr(0, 7) + '\0' + kEx.substr(8)},
        BadZmap{"VersionTwo", kEx.substr(0, 7) + '\x02' + kEx.substr(8)},
        BadZmap{"VersionHighByte", kEx.substr(0, 4) + '\x01' + kEx.substr(5)},
        BadZmap{"TruncatedRecord", kEx.substr(0, kEx.size() - 1)},
        BadZmap{"HeaderOnlyWithCounts", kEx.substr(0, 16)},
        BadZmap{"TrailingByte", kEx + '\0'},
        BadZmap{"HugeMappingCount", kEx.substr(0, 8) + "\xff\xff\xff\xff" + kEx.substr(12)},
        BadZmap{"HugeComposeCount", kEx.substr(0, 12) + "\xff\xff\xff\xff" + kEx.substr(16)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LoadZmap, AcceptsEmptyTables)
{
    ZKeyboardMap::Zmap z;
    // A header with both counts zero and nothing after it is a complete zmap.
    ASSERT_TRUE(ZKeyboardMap::loadZmap(zmapHeader(0, 0), z));
    EXPECT_TRUE(z.keymap.empty());
    EXPECT_TRUE(z.keycompose.empty());
}

} // namespace
