// SPDX-License-Identifier: MIT
// Keymap lines read as kmap2zmap reads them, where that differs from keyconv:
// a lone symbol in every modifier set the keymap uses, the letter table by
// set, the order of whole-key and single-set definitions, keymaps lines and
// the character set over includes, empty places, numbers in every form,
// continued lines and "!" comments, compose operands and "compose as usual",
// the default compose table, and the warnings with what they lose. Each
// fixture's records are pinned; where loadkeys is installed, each is also
// held to what loadkeys --unicode --mktable makes of it.
#include <gtest/gtest.h>

#include "keyboardmap.h"
#include "model/format.h"
#include "support/console_reader.h"
#include "support/run.h"

using consoletest::ConsoleReader;
using testsupport::TempDir;
using namespace ZKeyboardMap;

namespace {

constexpr uint32_t NoKey = keyconv::format::NoKey;

// The fixture's keymap at main/main.kmap and its includes in include/, the
// layout in which both kmap2zmap and loadkeys find them.
std::string writeFixture(const TempDir &dir, const std::string &text,
                         const std::vector<std::pair<std::string, std::string>> &includes = {})
{
    for (const auto &[name, body] : includes)
        dir.write("include/" + name, body);
    return dir.write("main/main.kmap", text);
}

// Every character cell and accent entry that loadkeys gives is in `reader`'s
// result; skipped without loadkeys.
void expectAsLoadkeys(const std::string &keymap, const ConsoleReader &reader)
{
    const auto loadkeys = consoletest::loadkeysBinary();
    if (!loadkeys)
        return;
    const auto table = consoletest::loadkeysTable(*loadkeys, keymap);
    ASSERT_TRUE(table) << "loadkeys refuses " << keymap;
    const loadkeys::Comparison c = loadkeys::compare(*table, reader.zmap());
    EXPECT_GT(c.cells, 0);
    EXPECT_EQ(c.kept, c.cells) << consoletest::describeMisses(c);
    EXPECT_EQ(c.accents_kept, c.accents) << consoletest::describeMisses(c);
}

struct Record {
    int set;
    uint16_t unicode;
    uint32_t zvcode;
    uint8_t flags;
};

// `reader` holds exactly these records for `keycode`, in set order.
void expectKey(const ConsoleReader &reader, uint16_t keycode, const std::vector<Record> &records)
{
    std::vector<Record> got;
    for (const Mapping &m : reader.keymap())
        if (m.keycode == keycode)
            got.push_back({m.modifiers, m.unicode, m.zvcode, m.flags});
    ASSERT_EQ(got.size(), records.size()) << "key " << keycode;
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("key " + std::to_string(keycode) + ", record " + std::to_string(i));
        EXPECT_EQ(got[i].set, records[i].set);
        EXPECT_EQ(got[i].unicode, records[i].unicode);
        EXPECT_EQ(got[i].zvcode, records[i].zvcode);
        EXPECT_EQ(got[i].flags, records[i].flags);
    }
}

TEST(ConsoleReading, LoneSymbolFillsEverySetTheKeymapUses)
{
    TempDir dir;
    const std::string map = writeFixture(dir, "keymaps 0-2,4,8,16\n"
                                              "keycode 79 = KP_1\n"
                                              "keycode 30 = a\n"
                                              "keycode 31 = aogonek\n");
    ConsoleReader r;
    ASSERT_TRUE(r.convert(map));
    // keyconv puts a lone keypad key into set 0 alone.
    std::vector<Record> kp1;
    for (int set : {0, 1, 2, 4, 8, 16})
        kp1.push_back({set, '1', 0x20000031, 0});
    expectKey(r, 79, kp1);
    // A letter by its table, read at the set's low four bits (set 16, left
    // Shift, is row 0); Shift and AltGr alone keep the letter flag.
    expectKey(r, 30,
              {{0, 'a', 0x41, IsLetter},
               {1, 'A', 0x41, IsLetter},
               {2, 'a', 0x41, IsLetter},
               {4, 'a', 0x04000041, 0},
               {8, 'a', 0x08000041, 0},
               {16, 'a', 0x41, IsLetter}});
    // A letter beyond ASCII is repeated as it is, as the console does.
    std::vector<Record> ogonek;
    for (int set : {0, 1, 2, 4, 8, 16})
        ogonek.push_back({set, 0x105, NoKey, 0});
    expectKey(r, 31, ogonek);
    EXPECT_TRUE(r.warnings().empty());
    expectAsLoadkeys(map, r);
}

TEST(ConsoleReading, WithoutKeymapsLineTheSetsInUseAreThoseLinesFill)
{
    TempDir dir;
    const std::string map = writeFixture(dir, "keycode 30 = a A\n"
                                              "keycode 31 = KP_1\n"
                                              "alt keycode 32 = b\n"
                                              "keycode 33 = c\n");
    ConsoleReader r;
    ASSERT_TRUE(r.convert(map));
    expectKey(r, 30, {{0, 'a', 0x41, 0}, {1, 'A', 0x41, 0}});
    expectKey(r, 31, {{0, '1', 0x20000031, 0}, {1, '1', 0x20000031, 0}, {8, '1', 0x20000031, 0}});
    expectKey(r, 32, {{8, 'b', 0x42, 0}});
    expectKey(r, 33, {{0, 'c', 0x43, IsLetter}, {1, 'C', 0x43, IsLetter}, {8, 'c', 0x08000043, 0}});
    expectAsLoadkeys(map, r);
}

TEST(ConsoleReading, WholeKeyAndSingleSetDefinitionsInTheirOrder)
{
    TempDir dir;
    const std::string map = writeFixture(dir, "keymaps 0-3\n"
                                              // a later single set stays
                                              "keycode 30 = a\n"
                                              "shift keycode 30 = B\n"
                                              // a lone symbol drops what came before
                                              "shift keycode 32 = Q\n"
                                              "keycode 32 = e\n"
                                              // a whole line leaves the sets it has no symbol for empty
                                              "keycode 33 = one\n"
                                              "keycode 33 = x y\n"
                                              // the plain set's later symbol is the one repeated
                                              "keycode 34 = a\n"
                                              "plain keycode 34 = b\n"
                                              // an empty place stays empty
                                              "keycode 35 = a\n"
                                              "shift keycode 35 = VoidSymbol\n");
    ConsoleReader r;
    ASSERT_TRUE(r.convert(map));
    expectKey(r, 30, {{0, 'a', 0x41, IsLetter}, {1, 'B', 0x42, 0}, {2, 'a', 0x41, IsLetter},
                      {3, 'A', 0x41, IsLetter}});
    expectKey(r, 32, {{0, 'e', 0x45, IsLetter}, {1, 'E', 0x45, IsLetter}, {2, 'e', 0x45, IsLetter},
                      {3, 'E', 0x45, IsLetter}});
    expectKey(r, 33, {{0, 'x', 0x58, IsLetter}, {1, 'y', 0x59, 0}});
    expectKey(r, 34, {{0, 'b', 0x42, IsLetter}, {1, 'B', 0x42, IsLetter}, {2, 'b', 0x42, IsLetter},
                      {3, 'B', 0x42, IsLetter}});
    expectKey(r, 35, {{0, 'a', 0x41, IsLetter}, {2, 'a', 0x41, IsLetter}, {3, 'A', 0x41, IsLetter}});
    expectAsLoadkeys(map, r);
}

TEST(ConsoleReading, KeymapsAndCharsetOfAnIncludeHoldAfterIt)
{
    TempDir dir;
    const std::string map = writeFixture(dir,
                                         "include \"base\"\n"
                                         "keycode 30 = x y z\n"
                                         "keycode 31 = 0xb1\n",
                                         {{"base.inc", "keymaps 0,2,4\n"
                                                       "charset \"iso-8859-2\"\n"
                                                       "keycode 16 = q\n"}});
    ConsoleReader r;
    ASSERT_TRUE(r.convert(map));
    // keyconv would start the file again with columns 0..256 and Latin-1.
    expectKey(r, 30, {{0, 'x', 0x58, 0}, {2, 'y', 0x59, 0}, {4, 'z', 0x5a, 0}});
    expectKey(r, 31, {{0, 0x105, NoKey, 0}, {2, 0x105, NoKey, 0}, {4, 0x105, NoKey, 0}});
    EXPECT_TRUE(r.warnings().empty());
    expectAsLoadkeys(map, r);
}

TEST(ConsoleReading, NumbersInEveryForm)
{
    TempDir dir;
    const std::string map = writeFixture(dir, "keymaps 0x0-01\n"
                                              "keycode 0x1e = 0x61 65\n"
                                              "keycode 037 = 0163 0x0b53\n"
                                              "charset \"iso-8859-2\"\n"
                                              "keycode 32 = 0xb1 0xa1\n"
                                              "keycode 0x2ff = a\n");
    ConsoleReader r;
    ASSERT_TRUE(r.convert(map));
    // A byte is the character of the set in force; 0x0b00 + byte a letter.
    expectKey(r, 30, {{0, 'a', 0x41, 0}, {1, 'A', 0x41, 0}});
    expectKey(r, 31, {{0, 's', 0x53, 0}, {1, 'S', 0x53, IsLetter}});
    expectKey(r, 32, {{0, 0x105, NoKey, 0}, {1, 0x104, NoKey, 0}});
    EXPECT_EQ(r.setsOf(0x2ff), (std::vector<int>{0, 1}));
    EXPECT_TRUE(r.warnings().empty());
}

// A keymaps piece that is no number of the console's forms is refused, as
// loadkeys refuses the line, never read as map 0.
TEST(ConsoleReading, KeymapsPieceThatIsNoNumberIsAnInvalidRange)
{
    for (const char *piece : {"08", "0xffffffff", "4294967296", "", "2-", "0x"}) {
        SCOPED_TRACE(std::string("piece '") + piece + "'");
        TempDir dir;
        const std::string map = writeFixture(dir, std::string("keymaps 2,") + piece + "\nkeycode 59 = F1\n");
        ConsoleReader r;
        ASSERT_TRUE(r.convert(map));
        EXPECT_EQ(r.warnings(), std::vector<std::string>{"Warning: keymap file '" + map
                                                         + "', line 1: keymaps has an invalid range"});
        EXPECT_EQ(r.setsOf(59), std::vector<int>{2});
    }
}

TEST(ConsoleReading, ContinuedLinesCommentsAndQuotedSpaces)
{
    TempDir dir;
    const std::string map = writeFixture(dir, "keymaps 0-3\n"
                                              "keycode 30 = a A \\\n"
                                              "\tadiaeresis \\\n"
                                              "   Adiaeresis\n"
                                              "keycode 31 = b B ! c C\n"
                                              "keycode 32 = \xa0quotedbl\n"
                                              "compose '^' ' ' to '^'\n"
                                              "compose '^' 'a' to acircumflex # no rule more\n");
    ConsoleReader r;
    ASSERT_TRUE(r.convert(map));
    expectKey(r, 30, {{0, 'a', 0x41, 0}, {1, 'A', 0x41, 0}, {2, 0xe4, 0xe4, 0}, {3, 0xc4, 0xc4, 0}});
    expectKey(r, 31, {{0, 'b', 0x42, 0}, {1, 'B', 0x42, 0}});
    // 0xA0 is no white space here: the symbol is unknown, and says so.
    EXPECT_EQ(r.setsOf(32), std::vector<int>{});
    ASSERT_EQ(r.warnings().size(), 1u);
    EXPECT_EQ(r.warnings()[0], "Warning: keymap file '" + map
                                   + "', line 6: symbol could not be parsed: \xa0quotedbl");
    ASSERT_EQ(r.keycompose().size(), 2u);
    EXPECT_EQ(r.keycompose()[0], (Composing{'^', ' ', '^'}));
    EXPECT_EQ(r.keycompose()[1], (Composing{'^', 'a', 0xe2}));
}

TEST(ConsoleReading, ComposeOperandsAndTheUsualTable)
{
    TempDir dir;
    std::string text = "keycode 30 = a\n"
                       "compose 'a' 'b' to aogonek\n"
                       "compose U+0105 'b' to U+20AC\n"
                       "compose 0x27 0145 to 233\n"
                       "compose dead_acute c to cacute\n"
                       "compose as usual\n"
                       "compose 'a' 'a' to 'x'\n"
                       "compose as usual for \"iso-8859-1\"\n"
                       "compose as usual for \"iso-8859-2\"\n";
    for (int i = 0; i < 10000; ++i)
        text += "compose as usual\n";
    const std::string map = writeFixture(dir, text);
    ConsoleReader r;
    ASSERT_TRUE(r.convert(map));
    const auto &rules = r.keycompose();
    // The console's Latin-1 table once: loadkeys appends it again at each
    // line, but no repeat adds a rule a typist could reach (the first rule
    // for two characters wins), and each would cost 68 records for 17 bytes.
    // There is no table for Latin-2.
    ASSERT_EQ(rules.size(), 4u + 68 + 1);
    EXPECT_EQ(rules[0], (Composing{'a', 'b', 0x105}));
    EXPECT_EQ(rules[1], (Composing{0x105, 'b', 0x20ac}));
    EXPECT_EQ(rules[2], (Composing{0x27, 'e', 0xe9}));
    EXPECT_EQ(rules[3], (Composing{0x27, 'c', 0x107}));
    EXPECT_EQ(rules[4], (Composing{'`', 'A', 0xc0}));
    EXPECT_EQ(rules[4 + 67], (Composing{'i', 'j', 0xff}));
    EXPECT_EQ(rules[4 + 68], (Composing{'a', 'a', 'x'}));
    ASSERT_EQ(r.warnings().size(), 1u);
    EXPECT_EQ(r.warnings()[0], "Warning: keymap file '" + map + "', line 9: non-standard compose line");
}

TEST(ConsoleReading, DeadKeysWithoutComposeRulesGetTheConsolesTable)
{
    TempDir dir;
    const std::string dead = dir.write("dead.kmap", "keycode 13 = dead_acute\nkeycode 18 = e\n");
    const std::string own = dir.write("own.kmap", "keycode 13 = dead_acute\ncompose '\\'' 'e' to 'x'\n");
    const std::string none = dir.write("none.kmap", "keycode 18 = e\n");
    struct Case {
        std::string map;
        bool default_compose;
        std::size_t rules;
    } cases[] = {
        {dead, true, 68},   // de-latin1's case: é is dead_acute and e
        {dead, false, 0},   // --no-default-compose
        {own, true, 1},     // a keymap's own rules are all it gets
        {none, true, 0},    // no dead key, no table
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.map + (c.default_compose ? "" : " without the default"));
        ConsoleReader r;
        ASSERT_TRUE(r.convert(c.map, c.default_compose));
        EXPECT_EQ(r.keycompose().size(), c.rules);
    }
    ConsoleReader r;
    ASSERT_TRUE(r.convert(dead));
    const Mapping *key = r.find(13, 0);
    ASSERT_TRUE(key);
    const auto &rules = r.keycompose();
    EXPECT_NE(std::find(rules.begin(), rules.end(), Composing{key->unicode, 'e', 0xe9}), rules.end());
}

TEST(ConsoleReading, WarningsSayWhatIsLostAndQuietKeepsOnlyLosses)
{
    TempDir dir;
    dir.write("include/other.inc", "");
    const std::string map = dir.write("main/w.kmap", "keymaps 0-2\n"
                                                "keycode 30 = a nosuchname A\n"
                                                "keycode 31 = AltGr_Lock U+1F600 dead_greek\n"
                                                "include \"nowhere\"\n"
                                                "keycode 32 = Show_Memory\n");
    const std::string prefix = "Warning: keymap file '" + map + "', line ";
    ConsoleReader full({"/nonexistent-extra"});
    ASSERT_TRUE(full.convert(map));
    // An unknown name costs its own place only.
    expectKey(full, 30, {{0, 'a', 0x41, 0}, {2, 'A', 0x41, 0}});
    EXPECT_EQ(full.setsOf(31), std::vector<int>{});
    const std::string cwd = keyconv::path::currentDirectory();
    const std::vector<std::string> all = {
        prefix + "2: symbol could not be parsed: nosuchname",
        prefix + "3: symbol has no Zv key: AltGr_Lock",
        prefix + "3: symbol types U+1F600, above U+FFFF: U+1F600",
        prefix + "3: dead key has no Zv key: dead_greek",
        prefix + "4: could not locate keymap include 'nowhere' in " + dir.file("main") + ", "
            + dir.file("include") + ", " + cwd + ", /nonexistent-extra",
    };
    // A lock key a handler could have used is lost; Show_Memory, which
    // only the console uses, is no warning, only counted.
    EXPECT_EQ(full.warnings(), all);
    EXPECT_EQ(full.reader().lossCount(), 5);
    EXPECT_EQ(full.reader().consoleOnlyCount(), 1);

    ConsoleReader quiet({"/nonexistent-extra"}, true);
    ASSERT_TRUE(quiet.convert(map));
    EXPECT_EQ(quiet.warnings(), all);
    EXPECT_EQ(quiet.warningCount(), 5);
    EXPECT_EQ(quiet.keymap(), full.keymap());
}

// A line that is neither a directive nor a keycode line is a mistake, which
// loadkeys refuses: a warning that loses (fails --strict). String
// definitions and the lines kmap2zmap knows stay silent; keyconv goes on
// ignoring such lines.
TEST(ConsoleReading, MistypedLinesAreWarnings)
{
    TempDir dir;
    const std::string map = dir.write("main/typo.kmap", "keycode 30 = a\n"
                                                   "keycod 32 = d D\n"
                                                   "keycode 33 f F\n"
                                                   "shift keycode 34\n"
                                                   "string F1 = \"\\033[[A\"\n"
                                                   "strings as usual\n"
                                                   "alt_is_meta\n"
                                                   "no_default_compose\n");
    const std::string prefix = "Warning: keymap file '" + map + "', line ";
    ConsoleReader reader;
    ASSERT_TRUE(reader.convert(map));
    EXPECT_EQ(reader.warnings(), (std::vector<std::string>{
                                     prefix + "2: line is neither a directive nor a keycode line",
                                     prefix + "3: line is neither a directive nor a keycode line",
                                     prefix + "4: line is neither a directive nor a keycode line",
                                 }));
    EXPECT_EQ(reader.reader().lossCount(), 3);
    EXPECT_EQ(reader.setsOf(32), std::vector<int>{});
    int32_t warnings = 0;
    keyconv::MappingTable keymap;
    std::vector<Composing> compose;
    keyconv::InputFile in(map);
    ASSERT_TRUE(in.open());
    keyconv::KeymapReader keyconv_reader(keymap, compose, warnings, keyconv::WarningLog([](std::string_view) {}));
    EXPECT_TRUE(keyconv_reader.read(in));
    EXPECT_EQ(warnings, 0) << "keyconv ignores such lines";
}

// Numbers above a byte as loadkeys reads them: below 0x1000 an action code
// (0x0312 and 0x0313 are the keypad's parentheses, as the atari keymaps use
// them), from 0x1000 on a character with 0xf000 flipped. A keycode line
// without symbols is one all the same: it drops what its key had.
TEST(ConsoleReading, NumbersAboveAByteAndEmptyKeycodeLines)
{
    TempDir dir;
    const std::string map = writeFixture(dir, "keymaps 0-1\n"
                                              "keycode 99 = 0x0312 0x0313\n"
                                              "keycode 100 = 0xf0e9 0x1234\n"
                                              "keycode 55 = a b\n"
                                              "keycode 55 =\n"
                                              "keycode 56 = c\n"
                                              "keycode 57 =\n"
                                              "keycode 0 =\n");
    ConsoleReader r;
    ASSERT_TRUE(r.convert(map));
    EXPECT_TRUE(r.warnings().empty()) << r.warnings().front();
    EXPECT_EQ(r.reader().lossCount(), 0);
    expectKey(r, 99, {{0, '(', 0x20000028, 0}, {1, ')', 0x20000029, 0}});
    expectKey(r, 100, {{0, 0xe9, 0xe9, 0}, {1, 0xe234, NoKey, 0}});
    expectKey(r, 55, {});
    expectKey(r, 57, {});
    expectAsLoadkeys(map, r);
}

// From an alt_is_meta line on, a hole (VoidSymbol, or a map a shorter line
// has no symbol for) keeps what the key had in that map, as loadkeys keeps
// it; before it, and without it, a shorter line empties those maps.
TEST(ConsoleReading, AltIsMetaKeepsWhatAShorterLineDoesNotName)
{
    TempDir dir;
    const std::string map = writeFixture(dir, "keymaps 0-2,8\n"
                                              "keycode 40 = a b c d\n"
                                              "keycode 40 = x y\n"
                                              "alt_is_meta\n"
                                              "keycode 41 = a b c d\n"
                                              "keycode 41 = x y\n"
                                              "altgr keycode 41 = VoidSymbol\n");
    ConsoleReader r;
    ASSERT_TRUE(r.convert(map));
    EXPECT_TRUE(r.warnings().empty());
    expectKey(r, 40, {{0, 'x', 0x58, 0}, {1, 'y', 0x59, 0}});
    expectKey(r, 41, {{0, 'x', 0x58, 0}, {1, 'y', 0x59, 0}, {2, 'c', 0x43, 0}, {8, 'd', 0x44, 0}});
    expectAsLoadkeys(map, r);
}

// An include is looked for as loadkeys looks for it in each directory: the
// name as given, then with .inc; each also with .gz (console-data's
// compressed sun keymaps include "compose.latin1.inc.gz").
TEST(ConsoleReading, IncludesAreLookedForAsGivenThenWithTheirSuffixes)
{
    TempDir dir;
    const std::string map = writeFixture(dir, "keymaps 0\n"
                                              "include \"given\"\n"
                                              "include \"packed\"\n"
                                              "include \"suffixed\"\n"
                                              "include \"rules.inc.gz\"\n",
                                         {{"given", "keycode 30 = a\n"},
                                          {"given.inc", "keycode 30 = b\n"},
                                          {"packed.gz", "keycode 31 = c\n"},
                                          {"packed.inc", "keycode 31 = d\n"},
                                          {"suffixed.inc", "keycode 32 = e\n"},
                                          {"rules.inc.gz", "compose 'a' 'e' to U+00E6\n"}});
    ConsoleReader r;
    ASSERT_TRUE(r.convert(map));
    EXPECT_TRUE(r.warnings().empty()) << r.warnings().front();
    ASSERT_TRUE(r.find(30, 0));
    EXPECT_EQ(r.find(30, 0)->unicode, 'a');
    ASSERT_TRUE(r.find(31, 0));
    EXPECT_EQ(r.find(31, 0)->unicode, 'c');
    ASSERT_TRUE(r.find(32, 0));
    EXPECT_EQ(r.find(32, 0)->unicode, 'e');
    EXPECT_EQ(r.keycompose(), (std::vector<Composing>{{'a', 'e', 0xe6}}));
}

TEST(ConsoleReading, IncludeDirectoriesComeAfterTheUsualPlaces)
{
    TempDir dir;
    dir.write("extra/base.inc", "keycode 30 = x\n");
    dir.write("other/base.inc", "keycode 30 = y\n");
    // A copied keymap: its include is not beside it.
    const std::string map = dir.write("copy/de.kmap", "include \"base\"\nkeycode 31 = z\n");
    ConsoleReader r({dir.file("extra"), dir.file("other")});
    ASSERT_TRUE(r.convert(map));
    EXPECT_TRUE(r.warnings().empty());
    ASSERT_TRUE(r.find(30, 0));
    EXPECT_EQ(r.find(30, 0)->unicode, 'x');
    // Beside the keymap wins over an include directory.
    dir.write("copy/base.inc", "keycode 30 = w\n");
    ConsoleReader beside({dir.file("extra")});
    ASSERT_TRUE(beside.convert(map));
    EXPECT_EQ(beside.find(30, 0)->unicode, 'w');
}

TEST(ConsoleReading, AnIncludeWithoutKeysLosesNothing)
{
    TempDir dir;
    const std::string map = writeFixture(dir, "include \"rules\"\nkeycode 30 = a\n",
                                         {{"rules.inc", "compose 'a' 'e' to ae\n"}});
    ConsoleReader quiet({}, true);
    ASSERT_TRUE(quiet.convert(map));
    EXPECT_TRUE(quiet.warnings().empty());
    EXPECT_EQ(quiet.keycompose(), (std::vector<Composing>{{'a', 'e', 0xe6}}));
    ConsoleReader full;
    ASSERT_TRUE(full.convert(map));
    EXPECT_EQ(full.warnings().size(), 1u);
    EXPECT_EQ(full.reader().lossCount(), 0);
}

} // namespace
