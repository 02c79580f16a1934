// SPDX-License-Identifier: MIT
// Splitting one source line into tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/tokenizer.h"

namespace {

using Tokens = std::vector<std::string>;
using keyconv::tokenize;

// One table row: what names the case in test output, line is the raw input given to tokenize, and
// tokens is the exact list expected; an empty list means the line gives no tokens.
struct TokenCase {
    const char *what;
    std::string line;
    Tokens tokens;
};

// Lets GoogleTest name a failing row by its description instead of printing its fields, which hold
// control and high bytes.
void PrintTo(const TokenCase &c, std::ostream *os) { *os << c.what; }

class TokenizeTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeTest, GivesTokens)
{
    // The whole list is compared, so an extra empty token, a missing token or a change of order
    // fails the row.
    EXPECT_EQ(tokenize(GetParam().line), GetParam().tokens);
}

using namespace std::string_literals;

// The documented examples of the line format, one row each.
INSTANTIATE_TEST_SUITE_P(
    Examples, TokenizeTest,
    ::testing::Values(
        TokenCase{"plain keycode line", "keycode 30 = a A\n", {"keycode", "30", "=", "a", "A"}},
        TokenCase{"leading and trailing white space, CR LF", "  \tkeycode 30 = a   \r\n",
                  {"keycode", "30", "=", "a"}},
        TokenCase{"comment line", "# a comment\n", {}},
        TokenCase{"line end only", "\n", {}},
        TokenCase{"comment after white space", "keycode 30 = a # comment\n",
                  {"keycode", "30", "=", "a"}},
        TokenCase{"hash inside a token", "keycode 30 = a#b\n", {"keycode", "30", "=", "a#b"}},
        TokenCase{"exclamation mark is no comment", "! not a comment\n",
                  {"!", "not", "a", "comment"}},
        TokenCase{"quoted section with a space", "include \"some file\"\n",
                  {"include", "some file"}},
        TokenCase{"unclosed quote keeps the line end", "include \"name\n", {"include", "name\n"}},
        TokenCase{"apostrophes are ordinary", "compose '^' 'a' to 'b'\n",
                  {"compose", "'^'", "'a'", "to", "'b'"}},
        TokenCase{"comma is ordinary", "keymaps 0-2,4\n", {"keymaps", "0-2,4"}},
        TokenCase{"equals sign is ordinary", "keycode 30=a\n", {"keycode", "30=a"}},
        TokenCase{"quote inside a token", "a\"b x\n", {"a\"b", "x"}},
        TokenCase{"closing quote does not end the token", "\"ab\"cd\n", {"abcd"}},
        TokenCase{"hash right after a closing quote", "\"a\"#x\n", {"a#x"}},
        TokenCase{"empty quoted section", "\"\" x\n", {"x"}},
        TokenCase{"empty quoted section, then a comment", "\"\"#x\n", {}},
        TokenCase{"empty quoted sections in a row, then a quoted token",
                  "\"\" \"\"\"a b\" c\n", {"a b", "c"}},
        TokenCase{"no escape character", "\"a\\\"b\"\n", {"a\\b\""}}));

// The tokenizer works on bytes, not characters, so 0x85 and 0xA0 split a line even inside a UTF-8
// sequence, while a quoted section keeps them; the NUL row uses the s suffix so each literal keeps
// its zero bytes.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, TokenizeTest,
    ::testing::Values(
        TokenCase{"empty line", "", {}},
        TokenCase{"white space only", " \t\v\f\r\n", {}},
        TokenCase{"no line end", "keycode 30 = a", {"keycode", "30", "=", "a"}},
        TokenCase{"CR inside an unclosed quote", "x \"a b\r\n", {"x", "a b\r\n"}},
        TokenCase{"hash inside quotes", "\"a # b\" c\n", {"a # b", "c"}},
        TokenCase{"hash after a tab", "a\t#b\n", {"a"}},
        TokenCase{"quote after a token, then white space", "ab\" cd\"\n", {"ab\"", "cd\""}},
        TokenCase{"a quote right after a section is ordinary", "\"a b\"\"c d\"\n",
                  {"a b\"c", "d\""}},
        TokenCase{"quote opens again after white space", "\"a\" \"b c\"\n", {"a", "b c"}},
        TokenCase{"single-quoted space splits", "' '\n", {"'", "'"}},
        TokenCase{"NUL byte stays in its token", "a\0b \0\n"s, {"a\0b"s, "\0"s}},
        TokenCase{"0x85 splits", "a\x85z\n", {"a", "z"}},
        TokenCase{"0xA0 splits, also inside a UTF-8 character", "x\xc3\xa0y\n",
                  {"x\xc3", "y"}},
        TokenCase{"other high bytes are ordinary",
                  "\x80\x84\x86\x9f\xa1\xff \xc3\xa4\n", {"\x80\x84\x86\x9f\xa1\xff", "\xc3\xa4"}},
        TokenCase{"0x85 and 0xA0 inside quotes", "\"a\x85" "b\xa0" "c\"\n",
                  {"a\x85" "b\xa0" "c"}}));

// The cursor hands out views; those of one line must all stay valid while the
// line is handled, also when many tokens are joined from quoted sections
// and the line is long.
TEST(TokenCursor, TokensOfALineStayValid)
{
    // Builds 2000 tokens of two shapes: even i gives a plain word such as w0, odd i a quoted
    // section with a space followed by a tail, such as "q 1"x1, which must come out joined as the
    // single token q 1x1.
    std::string line;
    Tokens expected;
    for (int i = 0; i < 2000; ++i) {
        const std::string n = std::to_string(i);
        line += i % 2 ? "\"q " + n + "\"x" + n + " " : "w" + n + " ";
        expected.push_back(i % 2 ? "q " + n + "x" + n : "w" + n);
    }
    keyconv::TokenCursor cursor;
    for (int round = 0; round < 2; ++round) { // the cursor is reused across lines
        cursor.reset(line);
        // Views are only collected here and compared after the whole line has been read, so any
        // view spoiled by a later token fails the comparison.
        std::vector<std::string_view> views;
        std::string_view token;
        while (cursor.next(token))
            views.push_back(token);
        EXPECT_EQ(Tokens(views.begin(), views.end()), expected);
    }
}

// Every white-space byte separates, every other byte below 0x21 does not.
TEST(TokenizeBytes, WhiteSpaceIsExactlyTheListedBytes)
{
    // Tries each of the 256 byte values between a and b: a separating byte must give the two
    // tokens a and b, any other byte one three-byte token.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // These two have rules of their own, comment and quote; a#b and a"b are covered by the
        // table rows instead.
        if (c == '#' || c == '"')
            continue;
        // Tested on the int b, not on c, because c is negative from 0x80 on where char is signed;
        // for example 0xA0 separates and 0xA1 does not.
        const bool white = (b >= 0x09 && b <= 0x0d) || b == 0x20 || b == 0x85 || b == 0xa0;
        // The char is appended, so a NUL byte stays inside the string instead of ending it.
        const std::string line = std::string("a") + c + "b";
        const Tokens expected = white ? Tokens{"a", "b"} : Tokens{line};
        EXPECT_EQ(tokenize(line), expected) << "byte " << b;
    }
}

} // namespace
