// SPDX-License-Identifier: MIT
// The bytes-to-UTF-16 decoder: Latin-1 built in, other character sets by name.
#include <gtest/gtest.h>

#include <link.h>
#include <string>
#include <vector>

#include "platform/textdecoder.h"

namespace {

using keyconv::TextDecoder;
using namespace std::string_literals;

TEST(Decoder, Latin1MapsEveryByteToItsOwnCode)
{
    TextDecoder d;
    std::string all;
    std::u16string expected;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
        expected.push_back(static_cast<char16_t>(b));
    }
    EXPECT_EQ(d.decode(all), expected);
    EXPECT_EQ(d.decode(""), u"");
}

// One decoder fed a sequence of pieces; each piece's output is checked.
struct DecodeCase {
    const char *what;
    const char *charset;
    std::vector<std::string> pieces;
    std::vector<std::u16string> outputs;
};

void PrintTo(const DecodeCase &c, std::ostream *os) { *os << c.what; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesPieceByPiece)
{
    const DecodeCase &c = GetParam();
    TextDecoder d;
    ASSERT_TRUE(d.setCharset(c.charset));
    ASSERT_EQ(c.pieces.size(), c.outputs.size());
    for (std::size_t i = 0; i < c.pieces.size(); ++i)
        EXPECT_EQ(d.decode(c.pieces[i]), c.outputs[i]) << "piece " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, DecodeTest,
    ::testing::Values(
        DecodeCase{"UTF-8 ASCII and two-byte", "UTF-8", {"a\xc3\xa4"}, {u"a\u00e4"}},
        DecodeCase{"UTF-8 sequence split over calls stays pending", "UTF-8",
                   {"\xe2", "\x82", "\xac"}, {u"", u"", u"\u20ac"}},
        DecodeCase{"UTF-8 incomplete tail, then completed", "UTF-8",
                   {"x\xc3", "\xa4y"}, {u"x", u"\u00e4y"}},
        DecodeCase{"invalid byte gives U+FFFD", "UTF-8", {"\xff"}, {u"\ufffd"}},
        DecodeCase{"invalid sequence skips exactly one byte", "UTF-8",
                   {"\xc3" "A"}, {u"\ufffdA"}},
        DecodeCase{"pending lead byte, then a byte that breaks it", "UTF-8",
                   {"\xc3", "A"}, {u"", u"\ufffdA"}},
        DecodeCase{"lone continuation bytes", "UTF-8", {"\x80\x80"}, {u"\ufffd\ufffd"}},
        DecodeCase{"outside the BMP gives two units", "UTF-8",
                   {"\xf0\x9f\x98\x80"}, {u"\U0001f600"}},
        DecodeCase{"NUL byte", "UTF-8", {"\0"s}, {u"\0"s}},
        DecodeCase{"ISO-8859-15 currency sign is the euro", "ISO-8859-15",
                   {"\xa4"}, {u"\u20ac"}},
        DecodeCase{"names match in any case", "iso-8859-15", {"\xa4\xbd"}, {u"\u20ac\u0153"}},
        DecodeCase{"KOI8-R", "KOI8-R", {"\xc1"}, {u"\u0430"}},
        DecodeCase{"byte outside ASCII", "ASCII", {"a\xe9"}, {u"a\ufffd"}},
        DecodeCase{"long input", "UTF-8", {std::string(1000, 'x') + "\xc3\xa4"},
                   {std::u16string(1000, u'x') + u"\u00e4"}}));

TEST(Decoder, UnknownNameGivesLatin1)
{
    TextDecoder d;
    ASSERT_TRUE(d.setCharset("UTF-8"));
    EXPECT_EQ(d.decode("\xc3"), u"");
    EXPECT_FALSE(d.setCharset("no-such-charset"));
    // Nothing pending from the UTF-8 decoder survives.
    EXPECT_EQ(d.decode("\xa4"), u"\u00a4");
}

TEST(Decoder, NameWithNulIsNotFound)
{
    TextDecoder d;
    EXPECT_FALSE(d.setCharset("UTF-8\0junk"s));
    // Latin-1 from then on: a UTF-8 lead byte is a character of its own.
    EXPECT_EQ(d.decode("\xc3"), u"\u00c3");
}

TEST(Decoder, NewCharsetStartsWithEmptyState)
{
    TextDecoder d;
    ASSERT_TRUE(d.setCharset("UTF-8"));
    EXPECT_EQ(d.decode("\xc3"), u"");
    ASSERT_TRUE(d.setCharset("UTF-8"));
    EXPECT_EQ(d.decode("\xa4"), u"\ufffd");
}

// The loads of shared objects this process has made so far.
unsigned long long objectsLoaded()
{
    unsigned long long adds = 0;
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) {
            *static_cast<unsigned long long *>(data) = info->dlpi_adds;
            return 1;
        },
        &adds);
    return adds;
}

// A keymap may change the character set at every line. Going back to a set
// the decoder has had loads no iconv module again (each load took about a
// millisecond), and starts, as every switch does, from the set's initial
// state: a stateful set's shift is forgotten, a pending byte dropped.
TEST(Decoder, SwitchingBackReloadsNothingAndStartsAfresh)
{
    TextDecoder d;
    ASSERT_TRUE(d.setCharset("ISO-8859-2"));
    ASSERT_TRUE(d.setCharset("ISO-8859-5"));
    ASSERT_TRUE(d.setCharset("ISO-2022-JP"));
    const unsigned long long loaded = objectsLoaded();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(d.setCharset("ISO-8859-2"));
        EXPECT_EQ(d.decode("\xb1"), u"\u0105");
        ASSERT_TRUE(d.setCharset("ISO-8859-5"));
        EXPECT_EQ(d.decode("\xb1"), u"\u0411");
        ASSERT_TRUE(d.setCharset("ISO-2022-JP"));
        EXPECT_EQ(d.decode("A\x1b$B\x30"), u"A");   // shifted into JIS X 0208, half a character
        ASSERT_TRUE(d.setCharset("ISO-2022-JP"));
        EXPECT_EQ(d.decode("\x30\x21"), u"0!"); // ASCII again, nothing pending
    }
    EXPECT_EQ(objectsLoaded(), loaded);
}

TEST(Decoder, MoveCarriesPendingState)
{
    TextDecoder a;
    ASSERT_TRUE(a.setCharset("UTF-8"));
    EXPECT_EQ(a.decode("\xc3"), u"");
    TextDecoder b(std::move(a));
    EXPECT_EQ(b.decode("\xa4"), u"\u00e4");
    TextDecoder c;
    c = std::move(b);
    EXPECT_EQ(c.decode("\xe2\x82\xac"), u"\u20ac");
}

} // namespace
