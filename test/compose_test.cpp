// SPDX-License-Identifier: MIT
// "charset" and "compose" lines, and the decoding of compose operands.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "reader/compose.h"
#include "support/reader_harness.h"

namespace {

using keyconv::TextDecoder;
using readertest::Reader;
using readertest::warningLine;
using testsupport::TempDir;
using namespace std::string_literals;

// ---- one operand ----

struct OperandCase {
    // The operand as a single token of a compose line, with its apostrophes where it has them.
    std::string str;
    bool ok;
    uint16_t unicode; // when ok
};

// The value each decode starts from. A failing case must leave it unchanged, which shows that
// `decodeComposeOperand` writes `unicode` only when it succeeds.
constexpr uint16_t Untouched = 0x1234;

// With no charset, the decoder keeps whatever it starts with; the Latin-1 cases below show that
// each byte then maps to the code point of the same value. `fresh_decoder_each` calls setCharset
// again before every case, so no half-read UTF-8 sequence is left over from the case before.
// Without a charset there is nothing to reset.
void expectOperands(const char *charset, const std::vector<OperandCase> &cases,
                    bool fresh_decoder_each)
{
    TextDecoder codec;
    if (charset) {
        ASSERT_TRUE(codec.setCharset(charset));
    }
    for (const auto &c : cases) {
        if (fresh_decoder_each && charset) {
            ASSERT_TRUE(codec.setCharset(charset));
        }
        uint16_t unicode = Untouched;
        EXPECT_EQ(keyconv::decodeComposeOperand(c.str, codec, unicode), c.ok)
            << "'" << c.str << "'";
        EXPECT_EQ(unicode, c.ok ? c.unicode : Untouched) << "'" << c.str << "'";
    }
}

// Numbers are decimal from 1 to 255, and a leading plus and surrounding white space are allowed. A
// quoted operand holds exactly one byte, or an escaped or bare apostrophe. A lone '\' still reads
// as the backslash.
TEST(ParseCompose, Latin1Operands)
{
    expectOperands(nullptr,
                   {
                       {"'\\''", true, 0x27},
                       {"'''", true, 0x27},
                       {"'a'", true, 0x61},
                       {"'\xe2'", true, 0xe2},
                       {"'\xff'", true, 0xff},
                       {"' '", true, 0x20},
                       {"'\0'"s, true, 0x00},
                       {"94", true, 0x5e},
                       {"+94", true, 0x5e},
                       {" 94\t", true, 0x5e},
                       {"007", true, 0x07},
                       {"1", true, 0x01},
                       {"255", true, 0xff},
                       {"0", false, 0},
                       {"256", false, 0},
                       {"4294967297", false, 0}, // would wrap to 1
                       {"99999999999999999999", false, 0},
                       {"-1", false, 0},
                       {"+", false, 0},
                       {"", false, 0},
                       {"a", false, 0},
                       {"0x41", false, 0},
                       {"'ab'", false, 0},
                       {"''", false, 0},
                       {"'", false, 0},
                       {"'a", false, 0},
                       {"a'b", false, 0},
                       {"'\\'", true, 0x5c},
                       {"'\\\\''", false, 0},
                       {"'\xc3\xa4'", false, 0}, // more than one byte between apostrophes
                       {"\"a\"", false, 0},
                   },
                   false);
}

// Every case gets a fresh decoder here, so the lone lead byte 0xE2 fails on its own and does not
// spoil the cases after it.
TEST(ParseCompose, Utf8Operands)
{
    expectOperands("UTF-8",
                   {
                       {"'a'", true, 0x61},
                       {"97", true, 0x61},
                       {"'\xe2'", false, 0}, // opens a sequence: nothing yet
                       {"'\xff'", true, 0xfffd}, // invalid: U+FFFD is one unit
                       {"'\x80'", true, 0xfffd},
                       {"'\\''", true, 0x27},
                   },
                   true);
}

// The decoder keeps its state from one operand to the next.
TEST(ParseCompose, DecoderStateCarriesOver)
{
    // Numbers go through the decoder as bytes, the same as quoted characters. Trace: 228 is 0xE4
    // and opens a three-byte sequence, and 0xA4 follows twice. The result is (0x4 << 12) | (0x24
    // << 6) | 0x24 = 0x4924.
    expectOperands("UTF-8",
                   {
                       {"'\xc3'", false, 0},
                       {"'\xa4'", true, 0xe4},
                       {"228", false, 0},    // 0xE4 opens a three-byte sequence
                       {"'\xa4'", false, 0}, // still incomplete
                       {"164", true, 0x4924},
                       {"'\xc3'", false, 0},
                       {"'a'", false, 0}, // breaks it: U+FFFD and "a" are two units
                       {"'a'", true, 0x61},
                   },
                   false);
}

// ---- whole lines ----

using Rule = std::array<uint16_t, 3>;

// One case of the line tests: text that follows a first line defining key 2, with the warnings and
// rules it must give.
struct LinesCase {
    const char *what;
    std::string text;
    std::vector<std::string> warnings; // "line:message"
    // The first character, the second character and the result of each stored rule, in the order
    // they were read.
    std::vector<Rule> rules;
};

void PrintTo(const LinesCase &c, std::ostream *os) { *os << c.what; }

class ComposeLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ComposeLinesTest, StoresRulesAndWarns)
{
    const LinesCase &c = GetParam();
    TempDir dir;
    const std::string name = dir.write("c.kmap", "keycode 2 = a b\n" + c.text);
    Reader r;
    r.read(name);
    // Line numbers in the cases leave out the first line, which defines a key.
    EXPECT_EQ(r.warnings(), readertest::warningLines(name, c.warnings, 1));
    EXPECT_EQ(r.warningCount(), static_cast<int32_t>(c.warnings.size()));
    std::vector<Rule> rules;
    // Every stored rule is taken, repeats included, so both duplicates and reading order can be
    // checked.
    for (const auto &k : r.keycompose())
        rules.push_back({k.first, k.second, k.result});
    EXPECT_EQ(rules, c.rules);
}

// These are the exact warning texts of the reader, so a change in wording fails these cases.
const char *const First = "could not parse first compose symbol";
const char *const Second = "could not parse second compose symbol";
const char *const Result = "could not parse resulting compose symbol";
const char *const NonStandard = "non-standard compose line";
const char *const CodecArgs = "codec doesn't have exactly one argument";
const char *const UnknownCodec = "could not parse codec definition";

// Builds the "line:message" form that `LinesCase::warnings` expects, for example w(1, First) gives
// "1:could not parse first compose symbol".
std::string w(int line, const char *message) { return std::to_string(line) + ":" + message; }

// Each operand that fails gives its own warning and the rule is dropped; "0 a to b" shows that all
// three operands are tried. A line that is not exactly `compose X Y to Z`, with lower-case "to" as
// the fourth word, gives only the non-standard warning.
INSTANTIATE_TEST_SUITE_P(
    Compose, ComposeLinesTest,
    ::testing::Values(
        LinesCase{"quoted characters", "compose '^' 'a' to '\xe2'\n", {}, {{0x5e, 0x61, 0xe2}}},
        LinesCase{"numbers", "compose 94 97 to 226\n", {}, {{0x5e, 0x61, 0xe2}}},
        LinesCase{"apostrophe both ways",
                  "compose '\\'' 'a' to 'b'\ncompose ''' 'a' to 'b'\n", {},
                  {{0x27, 0x61, 0x62}, {0x27, 0x61, 0x62}}},
        LinesCase{"all three operands fail", "compose 0 a to b\n",
                  {w(1, First), w(1, Second), w(1, Result)}, {}},
        LinesCase{"two-character operand", "compose 'ab' 'a' to 'b'\n", {w(1, First)}, {}},
        LinesCase{"second operand fails alone", "compose 'a' 300 to 'b'\n", {w(1, Second)}, {}},
        LinesCase{"result fails alone", "compose 'a' 'b' to -1\n", {w(1, Result)}, {}},
        LinesCase{"six tokens", "compose 'a' 'b' to 'c' 'd'\n", {w(1, NonStandard)}, {}},
        LinesCase{"to in another place", "compose 'a' to 'b' 'c'\n", {w(1, NonStandard)}, {}},
        LinesCase{"four tokens", "compose 'a' 'b' 'c'\n", {w(1, NonStandard)}, {}},
        LinesCase{"bare word", "compose\n", {w(1, NonStandard)}, {}},
        LinesCase{"TO is not to", "compose 'a' 'b' TO 'c'\n", {w(1, NonStandard)}, {}},
        LinesCase{"table form", "compose as usual for \"iso-8859-1\"\n", {w(1, NonStandard)}, {}},
        LinesCase{"the same rule twice is stored twice",
                  "compose 'a' 'b' to 'c'\n# again\ncompose 'a' 'b' to 'c'\n", {},
                  {{0x61, 0x62, 0x63}, {0x61, 0x62, 0x63}}},
        LinesCase{"rules keep reading order",
                  "compose 'z' 'b' to 'c'\ncompose 'a' 'b' to 'd'\n", {},
                  {{0x7a, 0x62, 0x63}, {0x61, 0x62, 0x64}}},
        LinesCase{"quoted operands with white space", "compose \"' '\" 'a' to 'b'\n", {},
                  {{0x20, 0x61, 0x62}}}));

// In ISO-8859-15, byte 164 (0xA4) is U+20AC, which tells that charset apart from Latin-1. An
// unknown name warns and falls back to Latin-1 (0xA4 stays 0xA4). A wrong number of arguments
// warns and keeps the decoder already set. UTF-8 state carries from one line to the next, but a
// new charset line clears it, so a following lone 0xA4 decodes to U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Charset, ComposeLinesTest,
    ::testing::Values(
        LinesCase{"charset decodes operands", "charset ISO-8859-15\ncompose 'a' 164 to '\xa4'\n",
                  {}, {{0x61, 0x20ac, 0x20ac}}},
        LinesCase{"unknown charset after a known one gives Latin-1",
                  "charset ISO-8859-15\ncharset no-such-set\ncompose 'a' 164 to 'b'\n",
                  {w(2, UnknownCodec)}, {{0x61, 0xa4, 0x62}}},
        LinesCase{"wrong argument count keeps the decoder",
                  "charset ISO-8859-15\ncharset\ncharset a b\ncompose 'a' 164 to 'b'\n",
                  {w(2, CodecArgs), w(3, CodecArgs)}, {{0x61, 0x20ac, 0x62}}},
        LinesCase{"quoted charset name", "charset \"iso-8859-15\"\ncompose 'a' 164 to 'b'\n", {},
                  {{0x61, 0x20ac, 0x62}}},
        LinesCase{"UTF-8: a lone lead byte fails, the next operand completes it",
                  "charset UTF-8\ncompose '\xc3' '\xa4' to 'a'\n", {w(2, First)}, {}},
        LinesCase{"UTF-8: the state carries over to the next line",
                  "charset utf-8\ncompose 'a' 'b' to '\xc3'\ncompose '\xa4' 'b' to 'c'\n",
                  {w(2, Result)}, {{0xe4, 0x62, 0x63}}},
        LinesCase{"a new charset line starts from empty state",
                  "charset utf-8\ncompose 'a' 'b' to '\xc3'\ncharset utf-8\n"
                  "compose '\xa4' 'b' to 'c'\n",
                  {w(2, Result)}, {{0xfffd, 0x62, 0x63}}},
        LinesCase{"UTF-8 operand written with two bytes is no quoted character",
                  "charset utf-8\ncompose '\xc3\xa4' 'a' to 'b'\n", {w(2, First)}, {}}));

} // namespace
