// SPDX-License-Identifier: MIT
// Keycode definition lines, read through parseKmap from small source files:
// which records each line stores, in which modifier sets, and which warnings
// it gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/mapping_text.h"
#include "support/reader_harness.h"
#include "support/run.h"

using readertest::Reader;
using ZKeyboardMap::Mapping;
using namespace ZKeyboardMap;

namespace {

// Builds one expected record. The modifier set is the second parameter but goes into the fourth
// position of the braces, so cases can list key, set, character and code in reading order.
Mapping rec(uint16_t keycode, uint8_t set, uint16_t unicode, uint32_t zvcode, uint8_t flags = 0,
            uint16_t special = 0)
{
    return Mapping{keycode, unicode, zvcode, set, flags, special};
}

// Compares records through their text descriptions, so a failing EXPECT_EQ prints readable
// records. The vectors are compared element by element, so the order in which the reader stores
// records matters as much as their content.
std::vector<std::string> show(const std::vector<Mapping> &records)
{
    std::vector<std::string> out;
    for (const Mapping &m : records)
        out.push_back(testsupport::describe(m));
    return out;
}

// Holds what one read of a source yields: the return value of read, the stored records, and the
// warnings with the file prefix cut off.
struct Parsed {
    bool result = false;
    std::vector<Mapping> keymap;
    std::vector<std::string> warnings; // "line N: message"
};

// Reads `source` as the keymap file "test.kmap" in a fresh directory. Each
// warning must carry that file's name; it is cut off to keep cases short.
Parsed parse(const std::string &source)
{
    testsupport::TempDir dir;
    const std::string name = dir.write("test.kmap", source);
    Reader reader;
    Parsed parsed;
    // The whole file is read before the records and warnings are taken. A case therefore sees the
    // state after all of its lines.
    parsed.result = reader.read(name);
    parsed.keymap = reader.keymap();
    const std::vector<std::string> &lines = reader.warnings();
    const std::string prefix = "Warning: keymap file '" + name + "', ";
    for (const std::string &line : lines) {
        // A warning without the expected file prefix fails here, but is still recorded below, so
        // the rest of the case goes on.
        EXPECT_EQ(line.substr(0, prefix.size()), prefix);
        // std::min keeps substr from throwing std::out_of_range when a warning is shorter than the
        // prefix. The failed EXPECT above already reports that case.
        parsed.warnings.push_back(line.substr(std::min(prefix.size(), line.size())));
    }
    // The counter must agree with the stored messages, so every warning is counted exactly once.
    EXPECT_EQ(reader.warningCount(), int32_t(lines.size()));
    return parsed;
}

// The sixteen records of a lone letter: the characters per set as given, the
// key code with the Control bit in sets 4-7 and 12-15 and the Alt bit in
// sets 8-15.
std::vector<Mapping> sixteen(uint16_t keycode, const std::vector<uint16_t> &unicode,
                             uint32_t zvcode, uint8_t flags = 0)
{
    // Indexed by set number: 4-7 get the Control bit, 8-11 the Alt bit, and 12-15 both. For
    // example, set 13 with zvcode 0x41 gives 0x0c000041.
    const uint32_t bits[16] = {0,          0,          0,          0,
                               0x04000000, 0x04000000, 0x04000000, 0x04000000,
                               0x08000000, 0x08000000, 0x08000000, 0x08000000,
                               0x0c000000, 0x0c000000, 0x0c000000, 0x0c000000};
    std::vector<Mapping> out;
    // unicode.at throws if a caller passes fewer than sixteen characters, instead of reading past
    // the end.
    for (uint8_t set = 0; set < 16; ++set)
        out.push_back(rec(keycode, set, unicode.at(set), zvcode | bits[set], flags));
    return out;
}

// Lowercase in every set except 1 and 3, where Shift gives 'A'.
const std::vector<uint16_t> LowerA = {0x61, 0x41, 0x61, 0x41, 0x61, 0x61, 0x61, 0x61,
                                      0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61};
// Shift flips to 'a' in sets 1 and 3. Sets 4-7 and 12-15 carry 'a'. Sets 8-11 keep 'A'.
const std::vector<uint16_t> UpperA = {0x41, 0x61, 0x41, 0x61, 0x61, 0x61, 0x61, 0x61,
                                      0x41, 0x41, 0x41, 0x41, 0x61, 0x61, 0x61, 0x61};

// One case: the source text, the records expected in stored order, and the warnings as "line N:
// message" without the file prefix.
struct LineCase {
    std::string name;
    std::string source;
    std::vector<Mapping> records;
    std::vector<std::string> warnings;
};

void check(const std::vector<LineCase> &cases)
{
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = parse(c.source);
        EXPECT_EQ(show(parsed.keymap), show(c.records));
        EXPECT_EQ(parsed.warnings, c.warnings);
        // Every case also expects read to return true exactly when at least one record is stored.
        // A file whose lines all store nothing counts as a failed read.
        EXPECT_EQ(parsed.result, !c.records.empty());
    }
}

TEST(KeycodeLine, LoneLetterExpandsToSixteenSets)
{
    // "+q" marks q as a letter, so all sixteen records carry IsLetter. Each keeps code 0x51 plus
    // the set's Control and Alt bits.
    std::vector<Mapping> dotted = sixteen(16, {0x71, 0x51, 0x71, 0x51, 0x71, 0x71, 0x71, 0x71, 0x71,
                                               0x71, 0x71, 0x71, 0x71, 0x71, 0x71, 0x71},
                                          0x51, IsLetter);
    check({
        {"keycode 30 = a", "keycode 30 = a\n", sixteen(30, LowerA, 0x41), {}},
        {"keycode 30 = A", "keycode 30 = A\n", sixteen(30, UpperA, 0x41), {}},
        {"letter mark stays on every record", "keycode 16 = +q\n", dotted, {}},
        {"Unicode letter keeps its own code",
         "keycode 30 = U+0061\n", sixteen(30, LowerA, 0x61), {}},
        {"prefix bits stay in every code", "keycode 30 = Shift_a\n",
         sixteen(30, LowerA, 0x02000041), {}},
        {"the column list plays no part", "keymaps 3-4\nkeycode 30 = a\n",
         sixteen(30, LowerA, 0x41), {}},
        {"a later single letter replaces all sixteen",
         "keycode 30 = a\nkeycode 30 = A\n", sixteen(30, UpperA, 0x41), {}},
    });
}

TEST(KeycodeLine, SymbolsFillTheActiveColumns)
{
    // "one" sits in column 0, the 255 VoidSymbols fill columns 1-255, and "two" lands in column
    // 256, which the case expects stored in set 0.
    std::string many = "keycode 2 = one";
    for (int i = 1; i < 256; ++i)
        many += " VoidSymbol";
    many += " two\n";
    // In the keymaps case, the columns are 0, 1, 2, 4 and 8. The fourth symbol, nul, stores
    // nothing in set 4, and "at" goes to set 8.
    check({
        {"two symbols are never expanded", "keycode 30 = a A\n",
         {rec(30, 0, 0x61, 0x41), rec(30, 1, 0x41, 0x41)}, {}},
        {"columns from a keymaps line", "keymaps 0-2,4,8\nkeycode 3 = two quotedbl twosuperior nul at\n",
         {rec(3, 0, 0x32, 0x32), rec(3, 1, 0x22, 0x22), rec(3, 2, 0xb2, 0xb2),
          rec(3, 8, 0x40, 0x40)},
         {}},
        {"single symbol goes to set 0", "keymaps 1-3\nkeycode 2 = one\n",
         {rec(2, 0, 0x31, 0x31)}, {}},
        {"two symbols take the first two columns", "keymaps 1-3\nkeycode 2 = one exclam\n",
         {rec(2, 1, 0x31, 0x31), rec(2, 2, 0x21, 0x21)}, {}},
        {"no-action symbols keep their column empty", "keycode 2 = VoidSymbol exclam nul\n",
         {rec(2, 1, 0x21, 0x21)}, {}},
        {"a lone no-action symbol stores nothing", "keycode 2 = VoidSymbol\n", {}, {}},
        {"column 256 narrows to set 0", many, {rec(2, 0, 0x32, 0x32)}, {}},
        {"column 256 from a keymaps line", "keymaps 255-256\nkeycode 2 = one two\n",
         {rec(2, 0, 0x32, 0x32), rec(2, 255, 0x31, 0x31)}, {}},
        {"a column named twice takes the later symbol", "keymaps 2,2\nkeycode 2 = one two\n",
         {rec(2, 2, 0x32, 0x32)}, {}},
        {"a later line replaces single records",
         "keycode 2 = one exclam\nkeymaps 1\nkeycode 2 = at Escape\n",
         {rec(2, 0, 0x31, 0x31), rec(2, 1, 0x40, 0x40)},
         {"line 3: keycode line has more symbols than active keymaps"}},
        {"records carry flags and specials",
         "keycode 13 = dead_acute Shift Console_3\n",
         {rec(13, 0, 0x27, 0x01001251, IsDead), rec(13, 1, 0xffff, 0x01000020, IsModifier, 0x01),
          rec(13, 2, 0xffff, 0x01000000, IsSystem, 0x0102)},
         {}},
        {"a single modifier key keeps its special", "keycode 42 = Shift\n",
         {rec(42, 0, 0xffff, 0x01000020, IsModifier, 0x01)}, {}},
    });
}

TEST(KeycodeLine, ModifierWordsPinTheOneSymbol)
{
    // The expected sets show shift as 1, altgr as 2, control as 4 ("shift control" gives 5) and
    // meta as 8. The mixed-case line adds up to 0x92, so the words' bits are ORed rather than
    // replaced.
    check({
        {"plain turns the expansion off", "plain keycode 30 = a\n", {rec(30, 0, 0x61, 0x41)}, {}},
        {"shift", "shift keycode 30 = A\n", {rec(30, 1, 0x41, 0x41)}, {}},
        {"shift control", "shift control keycode 30 = a\n", {rec(30, 5, 0x61, 0x41)}, {}},
        {"words in any case, bits ORed", "AltGr SHIFTL ctrlr keycode 30 = a\n",
         {rec(30, 0x92, 0x61, 0x41)}, {}},
        {"meta is alt", "meta keycode 30 = a\n", {rec(30, 8, 0x61, 0x41)}, {}},
        {"modifier words ignore the column list", "keymaps 0\naltgr keycode 16 = at\n",
         {rec(16, 2, 0x40, 0x40)}, {}},
        {"unknown word: warned, one record in set 0", "foo keycode 30 = a\n",
         {rec(30, 0, 0x61, 0x41)}, {"line 1: unknown modifier prefix for keycode"}},
        {"each unknown word warns once, known words still count",
         "foo shift bar keycode 30 = a\n", {rec(30, 1, 0x61, 0x41)},
         {"line 1: unknown modifier prefix for keycode",
          "line 1: unknown modifier prefix for keycode"}},
        {"no-action symbol with modifiers stores nothing", "shift keycode 30 = nul\n", {}, {}},
        {"more than one symbol: whole line skipped, next line read",
         "shift keycode 30 = a A\nkeycode 2 = one\n", {rec(2, 0, 0x31, 0x31)},
         {"line 1: line has modifiers, but more than one keycode"}},
        {"modifier warnings come before the count warning", "foo keycode 30 = a A\n", {},
         {"line 1: unknown modifier prefix for keycode",
          "line 1: line has modifiers, but more than one keycode"}},
    });
}

TEST(KeycodeLine, KeyCodeRange)
{
    std::vector<LineCase> cases;
    // Each bad key code is followed by a valid line, which must still be stored, so one bad line
    // never ends the read. 2147483648 is 2^31, one past the largest 32-bit signed value.
    // 4294967326 is 2^32 + 30, so a parser that wrapped to 32 bits would wrongly accept key 30.
    for (const char *bad : {"0", "768", "-1", "x", "0x1e", "036x", "2147483648", "4294967326",
                            "99999999999999999999", "+-5", "1.5"}) {
        cases.push_back({std::string("keycode ") + bad,
                         std::string("keycode ") + bad + " = a\nkeycode 2 = one\n",
                         {rec(2, 0, 0x31, 0x31)},
                         {"line 1: keycode out of range [0..0x2ff]"}});
    }
    // 767 is 0x2ff, the largest key code the reader stores.
    cases.push_back({"767 is the last key", "keycode 767 = one\n", {rec(767, 0, 0x31, 0x31)}, {}});
    cases.push_back({"1 is the first key", "keycode 1 = one\n", {rec(1, 0, 0x31, 0x31)}, {}});
    cases.push_back({"sign and leading zeros", "keycode +030 = one\n", {rec(30, 0, 0x31, 0x31)}, {}});
    // Only the range warning appears, not the one for "foo", so the key code is rejected before
    // the modifier words are looked at.
    cases.push_back({"the range is checked before the modifier words", "foo keycode 0 = a A\n", {},
                     {"line 1: keycode out of range [0..0x2ff]"}});
    check(cases);
}

TEST(KeycodeLine, UnparsableSymbolStopsTheLine)
{
    // A symbol that cannot be resolved ends the line. Records from earlier symbols on that line
    // stay stored, and nothing after the bad symbol is read.
    check({
        {"earlier records stay, later symbols are dropped", "keycode 2 = one bogus three\n",
         {rec(2, 0, 0x31, 0x31)}, {"line 1: symbol could not be parsed: bogus"}},
        {"the token is quoted as written", "keycode 2 = +0x41\n", {},
         {"line 1: symbol could not be parsed: +0x41"}},
        {"a lone plus", "keycode 2 = one +\n", {rec(2, 0, 0x31, 0x31)},
         {"line 1: symbol could not be parsed: +"}},
        {"line continuation is no symbol", "keycode 2 = one exclam \\\n",
         {rec(2, 0, 0x31, 0x31), rec(2, 1, 0x21, 0x21)},
         {"line 1: symbol could not be parsed: \\"}},
        {"with modifier words", "shift keycode 2 = Meta_\n", {},
         {"line 1: symbol could not be parsed: Meta_"}},
        {"a single unparsable letter-like symbol", "keycode 30 = %\n", {},
         {"line 1: symbol could not be parsed: %"}},
        {"reading goes on", "keycode 2 = bogus\nkeycode 3 = two\n", {rec(3, 0, 0x32, 0x32)},
         {"line 1: symbol could not be parsed: bogus"}},
    });
}

TEST(KeycodeLine, SurplusSymbolsWithoutAColumn)
{
    // "keymaps 0-255" gives exactly 256 columns. "one" takes column 0, the VoidSymbols take
    // columns 1-255, and "two" is the 257th symbol, with no column left.
    std::string over = "keymaps 0-255\nkeycode 2 = one";
    for (int i = 1; i < 256; ++i)
        over += " VoidSymbol";
    over += " two\n";
    // A surplus symbol is warned about before it is resolved, so "bogus" after the last column
    // gives the count warning, not a parse warning.
    check({
        {"warned once, the rest ignored", "keymaps 0-1\nkeycode 2 = one exclam at numbersign\n",
         {rec(2, 0, 0x31, 0x31), rec(2, 1, 0x21, 0x21)},
         {"line 2: keycode line has more symbols than active keymaps"}},
        {"checked before the surplus symbol is resolved", "keymaps 0-1\nkeycode 2 = one exclam bogus\n",
         {rec(2, 0, 0x31, 0x31), rec(2, 1, 0x21, 0x21)},
         {"line 2: keycode line has more symbols than active keymaps"}},
        {"a symbol that fails first still stops the line", "keymaps 0-1\nkeycode 2 = bogus exclam at\n",
         {}, {"line 2: symbol could not be parsed: bogus"}},
        {"no-action symbols count as symbols", "keymaps 0\nkeycode 2 = one VoidSymbol\n",
         {rec(2, 0, 0x31, 0x31)},
         {"line 2: keycode line has more symbols than active keymaps"}},
        {"an empty column list takes no symbol of a longer line",
         "keymaps\nkeycode 2 = one exclam\nkeycode 3 = two\n", {rec(3, 0, 0x32, 0x32)},
         {"line 1: keymaps with more than one argument",
          "line 2: keycode line has more symbols than active keymaps"}},
        {"an invalid range leaves an empty list", "keymaps 300\nkeycode 2 = one exclam\n", {},
         {"line 1: keymaps has an invalid range",
          "line 2: keycode line has more symbols than active keymaps"}},
        {"the 257th symbol has no column in 0-255", over, {rec(2, 0, 0x31, 0x31)},
         {"line 2: keycode line has more symbols than active keymaps"}},
        {"the warning comes once per line",
         "keymaps 0\nkeycode 2 = one exclam\nkeycode 3 = two at\n",
         {rec(2, 0, 0x31, 0x31), rec(3, 0, 0x32, 0x32)},
         {"line 2: keycode line has more symbols than active keymaps",
          "line 3: keycode line has more symbols than active keymaps"}},
    });
}

TEST(KeycodeLine, WarningCarriesFileAndLine)
{
    testsupport::TempDir dir;
    const std::string name = dir.write("de.kmap", "# comment\n\nkeycode 2 = one bogus\n");
    Reader reader;
    // read still returns true because "one" is stored before "bogus" stops the line.
    EXPECT_TRUE(reader.read(name));
    EXPECT_EQ(reader.warnings(),
              std::vector<std::string>{"Warning: keymap file '" + name
                                       + "', line 3: symbol could not be parsed: bogus"});
    EXPECT_EQ(reader.warningCount(), 1);
}

} // namespace
