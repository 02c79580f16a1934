// SPDX-License-Identifier: MIT
// zmapdump: the listing of a small known zmap, every --check failure with
// its byte offset, the header form against keyconv --header, and the command
// line with its exit statuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "keyboardmap.h"
#include "support/run.h"
#include "support/zmapfile.h"
#include "writers/headerwriter.h"
#include "zmapdump.h"

using namespace ZKeyboardMap;
using testsupport::zmapBytes;

namespace {

// A small zmap that a keymap could give: letter a, a Shift key, a dead key,
// a keypad key, a console switch and one compose rule.
const std::vector<Mapping> SmallKeymap = {
    {2, 0x0031, 0x00000031, 0x00, 0x00, 0x0000},
    {2, 0x00a1, 0x000000a1, 0x02, 0x00, 0x0000},
    {30, 0x0061, 0x00000041, 0x00, IsLetter, 0x0000},
    {30, 0x0041, 0x00000041, 0x01, IsLetter, 0x0000},
    {30, 0x0061, 0x0c000041, 0x0c, IsLetter, 0x0000},
    {40, 0x0027, 0x01001251, 0x00, IsDead, 0x0000},
    {42, 0xffff, 0x01000020, 0x00, IsModifier, ModShiftL},
    {59, 0xffff, 0x01000000, 0x0c, IsSystem, SystemConsoleFirst},
    {82, 0x0030, 0x20000030, 0x00, 0x00, 0x0000},
};
const std::vector<Composing> SmallCompose = {{0x0027, 0x0065, 0x00e9}};

zmapdump::Problem firstProblem(const std::vector<zmapdump::Problem> &problems)
{
    return problems.empty() ? zmapdump::Problem{~0ull, "no problem"} : problems.front();
}

struct DumpRun {
    int status;
    std::string out;
    std::string err;
};

// The arguments as one line, for a trace.
std::string joinArgs(const std::vector<std::string> &args)
{
    std::string joined;
    for (const auto &a : args)
        joined += a + " ";
    return joined;
}

DumpRun runInProcess(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"zmapdump"};
    argv.insert(argv.end(), args.begin(), args.end());
    DumpRun r;
    r.status = zmapdump::run(argv, r.out, r.err);
    return r;
}

} // namespace

TEST(ZmapdumpDescribe, SmallKnownZmap)
{
    Zmap z{SmallKeymap, SmallCompose};
    const std::string expected =
        "zmap 'small.zmap': 9 mapping records, 1 compose rules\n"
        "\n"
        "keycode  modifiers             char    Zv key code                           flags\n"
        "      2  plain                 1       0x00000031 one\n"
        "      2  altgr                 ¡       0x000000a1 exclamdown\n"
        "\n"
        "     30  plain                 a       0x00000041 A                          letter\n"
        "     30  shift                 A       0x00000041 A                          letter\n"
        "     30  control+alt           a       0x0c000041 A (control+alt)            letter\n"
        "\n"
        "     40  plain                 '       0x01001251 dead_acute                 dead key\n"
        "\n"
        "     42  plain                 none    0x01000020 Shift/ShiftL/ShiftR        modifier shiftl\n"
        "\n"
        "     59  control+alt           none    0x01000000 Escape                     system console 1\n"
        "\n"
        "     82  plain                 0       0x20000030 KP_0 (keypad)\n"
        "\n"
        "compose rules:\n"
        "  ' + e -> é\n";
    EXPECT_EQ(zmapdump::describe(z, "small.zmap"), expected);
}

// The columns after the modifier words line up however wide the widest
// modifier set of the listing is; a narrow listing keeps its usual widths.
TEST(ZmapdumpDescribe, ColumnsFollowTheWidestModifierSet)
{
    const std::vector<Mapping> keymap = {
        {16, 0x0071, 0x00000051, 0x00, IsLetter, 0x0000},
        {16, 0x0040, 0x00000040, 0x0f, 0x00, 0x0000},
        {16, 0x0051, 0x00000051, 0x91, IsLetter, 0x0000},
        {17, 0x0061, 0x00000061, 0x00, 0x00, 0x0000},
    };
    const std::string expected =
        "zmap 'wide.zmap': 4 mapping records, 0 compose rules\n"
        "\n"
        "keycode  modifiers                char    Zv key code                           flags\n"
        "     16  plain                    q       0x00000051 Q                          letter\n"
        "     16  shift+altgr+control+alt  @       0x00000040 at\n"
        "     16  shift+shiftl+ctrlr       Q       0x00000051 Q                          letter\n"
        "\n"
        "     17  plain                    a       0x00000061 a\n";
    EXPECT_EQ(zmapdump::describe(Zmap{keymap, {}}, "wide.zmap"), expected);

    // Every modifier bit at once, and a Zv key code text longer than its
    // usual column, on a key with flags.
    const std::vector<Mapping> widest = {
        {42, 0xffff, 0x3f000020, 0xff, IsModifier, ModShift},
        {43, 0x0031, 0x00000031, 0x00, IsLetter, 0x0000},
    };
    const std::string widest_expected =
        "zmap 'w.zmap': 2 mapping records, 0 compose rules\n"
        "\n"
        "keycode  modifiers                                          char    Zv key code"
        "                                                     flags\n"
        "     42  shift+altgr+control+alt+shiftl+shiftr+ctrll+ctrlr  none    0x3f000020 "
        "Shift/ShiftL/ShiftR (shift+control+alt+meta+keypad)  modifier shift\n"
        "\n"
        "     43  plain                                              1       0x00000031 one"
        "                                                  letter\n";
    EXPECT_EQ(zmapdump::describe(Zmap{widest, {}}, "w.zmap"), widest_expected);
}

TEST(ZmapdumpDescribe, EmptyTables)
{
    EXPECT_EQ(zmapdump::describe(Zmap{}, "e.zmap"),
              "zmap 'e.zmap': 0 mapping records, 0 compose rules\n");
}

TEST(ZmapdumpDescribe, ModifierWords)
{
    const struct {
        uint32_t modifiers;
        const char *words;
    } cases[] = {
        {0x00, "plain"},
        {0x01, "shift"},
        {0x03, "shift+altgr"},
        {0x08, "alt"}, // never "meta", which names the same bit
        {0x0c, "control+alt"},
        {0xff, "shift+altgr+control+alt+shiftl+shiftr+ctrll+ctrlr"},
        {0x180, "ctrlr+0x100"}, // a bit that no word names
    };
    for (const auto &c : cases)
        EXPECT_EQ(zmapdump::modifierWords(c.modifiers), c.words) << c.modifiers;
}

TEST(ZmapdumpDescribe, Characters)
{
    const struct {
        uint16_t unicode;
        const char *text;
    } cases[] = {
        {0x0061, "a"},       {0x00e4, "ä"},      {0x20ac, "€"},      {0xffff, "none"},
        {0x0020, "U+0020"},  {0x001b, "U+001B"}, {0x007f, "U+007F"}, {0x0085, "U+0085"},
        {0x00a0, "U+00A0"},  {0x00ad, "U+00AD"}, {0x0301, "U+0301"}, {0x200b, "U+200B"},
        {0xd800, "U+D800"},  {0xe000, "U+E000"}, {0xfffe, "U+FFFE"}, {0x0022, "\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zmapdump::characterText(c.unicode), c.text) << std::hex << c.unicode;
}

TEST(ZmapdumpDescribe, KeyCodes)
{
    const struct {
        uint32_t zvcode;
        const char *text;
    } cases[] = {
        {0x00000041, "0x00000041 A"},
        {0x00000061, "0x00000061 a"}, // U+0061 gives the small letter's code
        {0x0400007a, "0x0400007a z (control)"},
        {0x000000e0, "0x000000e0 agrave"},
        {0x000000b5, "0x000000b5 micro/mu"},
        {0x01000003, "0x01000003 BackSpace/Delete"},
        {0x0d000003, "0x0d000003 BackSpace/Delete (control+alt)"},
        {0x01ffffff, "0x01ffffff no key"},
        {0x21000005, "0x21000005 KP_Enter (keypad)"},
        {0x22000030, "0x22000030 KP_0 (shift+keypad)"},
        {0x20000041, "0x20000041 A (keypad)"}, // keypad bit on a code without a keypad row
        {0x10000031, "0x10000031 one (meta)"},
        {0x03001253, "0x03001253 dead_tilde (shift)"},
        {0x01000099, "0x01000099"}, // no row has it
    };
    for (const auto &c : cases)
        EXPECT_EQ(zmapdump::zvcodeText(c.zvcode), c.text);
}

TEST(ZmapdumpDescribe, FlagsAndSpecial)
{
    const struct {
        uint8_t flags;
        uint16_t special;
        const char *text;
    } cases[] = {
        {0, 0, ""},
        {IsLetter, 0, "letter"},
        {IsDead, 0, "dead key"},
        {IsModifier, ModAltGr, "modifier altgr"},
        {IsModifier | IsLetter, ModCtrlR, "letter, modifier ctrlr"},
        {IsSystem, 0x0100, "system console 1"},
        {IsSystem, 0x017f, "system console 128"},
        {IsSystem, SystemConsolePrevious, "system previous console"},
        {IsSystem, SystemConsoleNext, "system next console"},
        {IsSystem, SystemReboot, "system reboot"},
        {IsSystem, SystemZap, "system zap"},
        {IsSystem, 0x0400, "system 0x0400"},
        {IsModifier, 0, "modifier 0x0000"},
        {0x30, 0, "flags 0x30"},
        {0, 0x0012, "special 0x0012"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zmapdump::flagsText(c.flags, c.special), c.text)
            << unsigned(c.flags) << " " << c.special;
}

// Every kind of fault --check knows, with the offset it names: the first
// problem found in a file that has just that one fault.
TEST(ZmapdumpCheck, EveryFailureKind)
{
    const Mapping ok = {30, 0x0061, 0x00000041, 0x00, 0x00, 0x0000};
    auto with = [&](auto change) {
        Mapping m = ok;
        change(m);
        return zmapBytes({m}, {});
    };
    const std::string good = zmapBytes({ok}, {});
    const struct {
        const char *name;
        std::string bytes;
        uint64_t offset;
        const char *message;
    } cases[] = {
        {"empty", "", 0, "file is empty"},
        {"inside header", good.substr(0, 10), 10, "file ends after 10 bytes, inside the 16-byte header"},
        {"inside the magic", "ZMA", 3, "file ends after 3 bytes, inside the 16-byte header"},
        {"short text file", "keymaps 0-2\n", 0,
         "magic is 0x6b65796d, not 0x5a4d4150 (\"ZMAP\"): not a zmap file"},
        {"magic", zmapBytes({ok}, {}, 0x5a4d4151), 0,
         "magic is 0x5a4d4151, not 0x5a4d4150 (\"ZMAP\"): not a zmap file"},
        {"text file", "keycode 30 = a\nkeycode 31 = s\n", 0,
         "magic is 0x6b657963, not 0x5a4d4150 (\"ZMAP\"): not a zmap file"},
        {"version", zmapBytes({ok}, {}, FileMagic, 2), 4, "version is 2; only version 1 is known"},
        {"truncated", good.substr(0, 27), 27,
         "file ends after 27 bytes, but the header's 1 mapping and 0 compose records need 28 bytes"},
        {"huge counts", good.substr(0, 8) + std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8), 16,
         "file ends after 16 bytes, but the header's 4294967295 mapping and 4294967295 compose "
         "records need 77309411326 bytes"},
        {"longer", good + "x", 28,
         "file goes on after its last record: the header's 1 mapping and 0 compose records need "
         "28 bytes"},
        {"key code 0", with([](Mapping &m) { m.keycode = 0; }), 16,
         "mapping record 1: key code 0 is out of range 1..767"},
        {"key code 768", with([](Mapping &m) { m.keycode = 0x300; }), 16,
         "mapping record 1: key code 768 is out of range 1..767"},
        {"nothing", with([](Mapping &m) { m.unicode = 0xffff; m.zvcode = 0x01ffffff; }), 18,
         "mapping record 1: gives neither a character nor a key (unicode 0xffff, Zv key code "
         "0x01ffffff)"},
        {"unknown code bits", with([](Mapping &m) { m.zvcode = 0x40000041; }), 20,
         "mapping record 1: Zv key code 0x40000041 has unknown bits 0x40000000"},
        {"no key", with([](Mapping &m) { m.zvcode = 0x00000100; }), 20,
         "mapping record 1: Zv key code 0x00000100 is no key: its code lies outside 0x20..0xff "
         "and 0x01000000..0x01ffffff"},
        {"control character code", with([](Mapping &m) { m.zvcode = 0x0400001b; }), 20,
         "mapping record 1: Zv key code 0x0400001b is no key: its code lies outside 0x20..0xff "
         "and 0x01000000..0x01ffffff"},
        {"unknown flags", with([](Mapping &m) { m.flags = 0x12; }), 25,
         "mapping record 1: flags 0x12 have unknown bits 0x10"},
        {"modifier and system", with([](Mapping &m) { m.flags = IsModifier | IsSystem; m.special = 1; }),
         25, "mapping record 1: flags 0x0c make the key both a modifier and a system key"},
        {"modifier without bit", with([](Mapping &m) { m.flags = IsModifier; }), 26,
         "mapping record 1: special 0x0000 of a modifier key is not one modifier bit"},
        {"modifier with two bits", with([](Mapping &m) { m.flags = IsModifier; m.special = 3; }), 26,
         "mapping record 1: special 0x0003 of a modifier key is not one modifier bit"},
        {"system code", with([](Mapping &m) { m.flags = IsSystem; m.special = 0x0182; }), 26,
         "mapping record 1: special 0x0182 of a system key is not a system code"},
        {"stray special", with([](Mapping &m) { m.special = 0x0100; }), 26,
         "mapping record 1: special 0x0100 is set on a key that is neither a modifier nor a "
         "system key"},
        {"out of order", zmapBytes({ok, {29, 0x61, 0x41, 0, 0, 0}}, {}), 28,
         "mapping record 2: out of order: key code 29 with modifier set 0x00 follows key code 30 "
         "with modifier set 0x00"},
        {"modifier sets out of order", zmapBytes({{30, 0x61, 0x41, 0x80, 0, 0}, {30, 0x61, 0x41, 0x7f, 0, 0}}, {}),
         28,
         "mapping record 2: out of order: key code 30 with modifier set 0x7f follows key code 30 "
         "with modifier set 0x80"},
        {"duplicate", zmapBytes({ok, ok}, {}), 28,
         "mapping record 2: key code 30 with modifier set 0x00 again (as in the record before)"},
        {"compose first", zmapBytes({ok}, {{0xffff, 0x61, 0xe0}}), 28,
         "compose record 1: first character is 0xffff (no character)"},
        {"compose second", zmapBytes({ok}, {{0x60, 0x61, 0xe0}, {0x60, 0xffff, 0xe0}}), 36,
         "compose record 2: second character is 0xffff (no character)"},
        {"compose result", zmapBytes({ok}, {{0x60, 0x61, 0xffff}}), 32,
         "compose record 1: result character is 0xffff (no character)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<zmapdump::Problem> problems = zmapdump::checkHeader(c.bytes);
        if (problems.empty()) {
            Zmap z;
            ASSERT_TRUE(loadZmap(c.bytes, z));
            problems = zmapdump::checkRecords(z);
        }
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].offset, c.offset);
        EXPECT_EQ(problems[0].message, c.message);
    }
}

TEST(ZmapdumpCheck, SoundFilesHaveNoProblem)
{
    const std::string small = zmapBytes(SmallKeymap, SmallCompose);
    EXPECT_TRUE(zmapdump::checkHeader(small).empty());
    Zmap z;
    ASSERT_TRUE(loadZmap(small, z));
    EXPECT_EQ(firstProblem(zmapdump::checkRecords(z)).message, "no problem");
    // Every system code and every single modifier bit is in range.
    std::vector<Mapping> keys;
    uint16_t keycode = 1;
    for (uint16_t special : {0x0100, 0x017f, 0x0180, 0x0181, 0x0200, 0x0300})
        keys.push_back({keycode++, 0xffff, 0x01000000, 0, IsSystem, special});
    for (uint16_t bit = 1; bit <= 0x80; bit <<= 1)
        keys.push_back({keycode++, 0xffff, 0x01000020, 0, IsModifier | IsLetter, bit});
    keys.push_back({keycode++, 0x20ac, 0x01ffffff, 0, 0, 0}); // a character without a key
    keys.push_back({0x2ff, 0xffff, 0x3f000004, 0xff, 0, 0});  // every code bit, last key
    ASSERT_TRUE(loadZmap(zmapBytes(keys, {}), z));
    EXPECT_EQ(firstProblem(zmapdump::checkRecords(z)).message, "no problem");
}

TEST(ZmapdumpCheck, ReportsEveryRecordProblemUpToALimit)
{
    std::vector<Mapping> keys;
    for (uint16_t i = 0; i < 160; ++i)
        keys.push_back({static_cast<uint16_t>(i < 80 ? 0 : 0x300), 0x61, 0x41,
                        static_cast<uint8_t>(i), 0, 0}); // key codes out of range, in order
    testsupport::TempDir dir;
    const std::string file = dir.write("bad.zmap", zmapBytes(keys, {}));
    const DumpRun r = runInProcess({"--check", file});
    EXPECT_EQ(r.status, zmapdump::StatusInvalid);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("zmapdump: " + file + ": byte 16: mapping record 1: key code 0 is out "
                         "of range 1..767\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("byte 1204: mapping record 100: key code 768"), std::string::npos);
    EXPECT_EQ(r.err.find("mapping record 101:"), std::string::npos);
    EXPECT_NE(r.err.find("zmapdump: " + file + ": 60 more problems not listed\n"), std::string::npos);
}

TEST(ZmapdumpCommandLine, StatusesAndMessages)
{
    testsupport::TempDir dir;
    const std::string good = dir.write("good.zmap", zmapBytes(SmallKeymap, SmallCompose));
    const std::string bad = dir.write("bad.zmap", zmapBytes({{0, 0x61, 0x41, 0, 0, 0}}, {}));
    const std::string empty = dir.write("empty.zmap", "");
    const std::string text = dir.write("de.kmap", "keycode 30 = a\n");
    const std::string missing = dir.file("missing.zmap");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out; // exact, or empty for "nothing"
        std::string err; // a part that must be there, or empty for "nothing"
    } cases[] = {
        {{"--check", good}, 0, good + ": valid zmap, 9 mapping records, 1 compose rules\n", ""},
        {{"--check", "--check", good}, 0, good + ": valid zmap, 9 mapping records, 1 compose rules\n", ""},
        {{"--check", bad}, 3, "", ": byte 16: mapping record 1: key code 0 is out of range"},
        // Without --check the records are shown as they are.
        {{bad}, 0, zmapdump::describe(Zmap{{{0, 0x61, 0x41, 0, 0, 0}}, {}}, bad), ""},
        {{empty}, 3, "", "zmapdump: " + empty + ": byte 0: file is empty\n"},
        {{"--header", text}, 3, "", ": byte 0: magic is 0x6b657963"},
        {{missing}, 2, "", "zmapdump: cannot read '" + missing + "': No such file or directory\n"},
        {{dir.path()}, 2, "", "zmapdump: cannot read '" + dir.path() + "': Is a directory\n"},
        {{}, 1, "", "zmapdump: no zmap file given\nTry 'zmapdump --help' for more information.\n"},
        {{good, good}, 1, "", "zmapdump: one zmap file at a time, not 2\n"},
        {{"--check", "--header", good}, 1, "", "zmapdump: --check and --header cannot be used together\n"},
        // An unknown or ambiguous option: its name and the usage lines.
        {{"--dump", good}, 1, "", "zmapdump: unknown option '--dump'\nUsage: zmapdump [--check"},
        {{"--dump=x", good}, 1, "", "zmapdump: unknown option '--dump'\n"},
        {{"-c", good}, 1, "", "zmapdump: unknown option '-c'\n"},
        {{"-", "-ck"}, 1, "", "zmapdump: unknown option '-c'\n"},
        {{"--ver", good}, 1, "",
         "zmapdump: option '--ver' is ambiguous: --version --verbose\nUsage: zmapdump [--check"},
        {{"--k=1", good}, 1, "", "zmapdump: option '--k' is ambiguous: --kmap --key --keys\n"},
        {{"--diff", "--k", good}, 2, "", "zmapdump: option '--k' is ambiguous: --kmap --key --keys\n"},
        // Unambiguous abbreviations, values in the next word or after "=".
        {{"--che", good}, 0, good + ": valid zmap, 9 mapping records, 1 compose rules\n", ""},
        // --keys came after --key: "--ke" names either.
        {{"--ke", "0", good}, 1, "", "zmapdump: option '--ke' is ambiguous: --key --keys\n"},
        {{"--ke=0", good}, 1, "", "zmapdump: option '--ke' is ambiguous: --key --keys\n"},
        {{"--typ", "+1", good}, 0, "\n", ""},
        {{"--che=1", good}, 1, "", "zmapdump: option '--check' takes no value\n"},
        {{"--he", "--ch", "a", good}, 1, "", "zmapdump: option '--he' is ambiguous: --header --help\n"},
        {{"--hea", "--cha", "a", good}, 1, "", "zmapdump: --header and --char cannot be used together\n"},
        {{"--geo", "iso", good}, 1, "", "zmapdump: --geometry goes with --svg\n"},
        {{good, "--geo"}, 1, "", "zmapdump: --geometry needs iso or ansi\n"},
        {{"--version"}, 0, "zmapdump (keyconv) " KEYCONV_VERSION "\n", ""},
        // "--" ends the options: a file may be called --check.
        {{"--", "--check"}, 2, "", "zmapdump: cannot read '--check'"},
        {{"--check=yes", good}, 1, "", "zmapdump: option '--check' takes no value\n"},
        {{"--check", "--key", "1", good}, 1, "", "zmapdump: --check and --key cannot be used together\n"},
        {{"--char", "a", "--header", good}, 1, "", "zmapdump: --char and --header cannot be used together\n"},
        {{good, "--key"}, 1, "", "zmapdump: --key needs a key\n"},
        {{good, "--char"}, 1, "", "zmapdump: --char needs a character\n"},
        {{"--key", "x", good}, 1, "", "zmapdump: --key 'x' names no key of '" + good + "'\n"},
        {{"--key=65536", good}, 1, "", "zmapdump: --key needs a key code from 0 to 65535, not '65536'\n"},
        {{"--key", "-1", good}, 1, "", "zmapdump: --key '-1' names no key of '" + good + "'\n"},
        {{"--char", "ab", good}, 1, "", "zmapdump: --char 'ab': give one character"},
        {{"--symbols", good}, 1, "", "zmapdump: --symbols takes no zmap file\n"},
        {{"--verbose", good}, 1, "", "zmapdump: --verbose goes with --char or --type\n"},
        {{"--char", "a", "--verbose=1", good}, 1, "", "zmapdump: option '--verbose' takes no value\n"},
        {{"--kmap", "--header", good}, 1, "", "zmapdump: --kmap and --header cannot be used together\n"},
        // The last value of a repeated option counts.
        {{"--key", "1", "--key", "0", good}, 0, "key code 0 in '" + good + "': no mapping record\n", ""},
        {{"--key", "30", missing}, 2, "", "zmapdump: cannot read '" + missing + "'"},
        {{"--key", "30", text}, 3, "",
         "zmapdump: " + text + ": byte 0: magic is 0x6b657963, not 0x5a4d4150 (\"ZMAP\"): not a zmap "
         "file\nzmapdump: " + text + ": it is text, such as a keymap source, which keyconv converts: "
         "keyconv '" + text + "' out.zmap\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joinArgs(c.args));
        const DumpRun r = runInProcess(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        if (c.err.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    const DumpRun help = runInProcess({"--check", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: zmapdump [--check | --header | --kmap | --key K | --char C "
                             "[--verbose]] <zmap>\n"
                             "       zmapdump --type EVENTS [--verbose] <zmap>\n"
                             "       zmapdump --keys TEXT <zmap>\n"
                             "       zmapdump --svg [--geometry iso|ansi] [--title TEXT] <zmap>\n"
                             "       zmapdump --diff <zmap> <zmap>\n"
                             "       zmapdump --gallery DIR\n"
                             "       zmapdump --symbols\n",
                             0),
              0u);
}

// The binary itself: standard output, standard error and the status reach
// the caller, an endless device is not read to its end, and a standard
// output that refuses the listing is an error.
TEST(ZmapdumpBinary, RunsAsAProgram)
{
    testsupport::TempDir dir;
    const std::string good = dir.write("good.zmap", zmapBytes(SmallKeymap, SmallCompose));
    testsupport::RunResult r = testsupport::runProgram(ZMAPDUMP_BINARY, {good});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, zmapdump::describe(Zmap{SmallKeymap, SmallCompose}, good));
    EXPECT_EQ(r.err, "");

    r = testsupport::runProgram(ZMAPDUMP_BINARY, {"/dev/zero"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "zmapdump: /dev/zero: byte 0: magic is 0x00000000, not 0x5a4d4150 "
                     "(\"ZMAP\"): not a zmap file\n");

    r = testsupport::runProgram("/bin/sh", {"-c", std::string("exec \"$0\" \"$1\" >/dev/full"),
                                            ZMAPDUMP_BINARY, good});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "zmapdump: cannot write to standard output\n");

    // A closed standard output matters only to a run that writes to it.
    const std::string bad = dir.write("bad.zmap", "ZMAP");
    const struct {
        std::string file;
        int status;
        std::string err;
    } closed[] = {
        {good, 4, "zmapdump: cannot write to standard output\n"},
        {bad, 3, "zmapdump: " + bad + ": byte 4: file ends after 4 bytes, inside the 16-byte "
                 "header\n"},
    };
    for (const auto &c : closed) {
        r = testsupport::runProgram("/bin/sh", {"-c", "exec \"$0\" \"$1\" >&-", ZMAPDUMP_BINARY, c.file});
        EXPECT_EQ(r.status, c.status) << c.file;
        EXPECT_EQ(r.err, c.err);
    }
}

// keyconv --header and zmapdump --header on keyconv's zmap of the same
// sources give the same bytes.
TEST(ZmapdumpHeader, SameBytesAsKeyconvHeader)
{
    testsupport::TempDir dir;
    const std::string source = std::string(KEYCONV_SOURCE_DIR) + "/examples/layouts/example.kmap";
    const std::string zmap = dir.file("example.zmap");
    const std::string header = dir.file("example.h");
    ASSERT_EQ(testsupport::runKeyconv({source, zmap}).status, 0);
    ASSERT_EQ(testsupport::runKeyconv({"--header", source, header}).status, 0);
    const DumpRun r = runInProcess({"--header", zmap});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, testsupport::readFile(header));
    // The listing of the same file has its compose rules and a line per record.
    const DumpRun listing = runInProcess({zmap});
    Zmap z;
    ASSERT_TRUE(loadZmap(testsupport::readFile(zmap), z));
    EXPECT_NE(listing.out.find("\ncompose rules:\n  ` + a -> à\n"), std::string::npos);
    std::size_t record_lines = 0;
    const zmapdump::Columns columns = zmapdump::columnsFor(z.keymap);
    for (const Mapping &m : z.keymap)
        record_lines
            += listing.out.find(zmapdump::mappingLine(m, columns) + "\n") != std::string::npos;
    EXPECT_EQ(record_lines, z.keymap.size());
    const DumpRun check = runInProcess({"--check", zmap});
    EXPECT_EQ(check.status, 0) << check.err;
}

// ---------------------------------------------------------------------------
// Whatever the header claims, zmapdump holds no more than the bytes that are
// really there, and no more than a bounded part of them at once. The runs get
// a memory limit where the build allows one (a sanitizer runtime reserves
// more address space than any limit that would still show a fault).

namespace {

// A shell command prefix that caps the address space of what it runs.
std::string memoryLimit(unsigned megabytes)
{
#ifdef KEYCONV_SANITIZED
    (void)megabytes;
    return "";
#else
    return "ulimit -v " + std::to_string(megabytes * 1024) + "; ";
#endif
}

// Runs zmapdump through `sh -c`; "$0" is the binary in `script`.
testsupport::RunResult runDumpShell(const std::string &script, const std::string &cwd,
                                    const std::vector<std::string> &args = {})
{
    std::vector<std::string> all = {"-c", script, ZMAPDUMP_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::runProgram("/bin/sh", all, cwd);
}

// A zmap header with the given counts, as a printf format for the shell.
std::string headerPrintf(uint32_t mappings, uint32_t composes)
{
    std::string text = "printf '\\132\\115\\101\\120\\000\\000\\000\\001";
    for (const uint32_t v : {mappings, composes})
        for (int shift = 24; shift >= 0; shift -= 8) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", (v >> shift) & 0xff);
            text += octal;
        }
    return text + "'";
}

// A file of `size` bytes that starts with a header with the given counts; the
// rest is a hole, or `fill` bytes.
std::string writeLargeZmap(const testsupport::TempDir &dir, const std::string &name,
                           uint32_t mappings, uint32_t composes, uint64_t size,
                           std::optional<char> fill = std::nullopt)
{
    std::string bytes = zmapBytes({}, {});
    for (int i = 0; i < 4; ++i) {
        bytes[8 + i] = static_cast<char>(mappings >> (24 - 8 * i));
        bytes[12 + i] = static_cast<char>(composes >> (24 - 8 * i));
    }
    if (fill)
        bytes.resize(size, *fill);
    const std::string path = dir.write(name, bytes);
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path;
}

} // namespace

// A stream whose header announces more mapping records than any mapping
// table holds is refused at the header, however much data follows.
TEST(ZmapdumpLimits, EndlessStreamBehindHugeCounts)
{
    testsupport::TempDir dir;
    const struct {
        const char *name;
        uint32_t mappings, composes;
        const char *option;
        std::string message;
    } cases[] = {
        {"every count at its largest", 0xffffffff, 0xffffffff, "--check",
         "zmapdump: /dev/stdin: byte 8: the header announces 4294967295 mapping records, more "
         "than a mapping table holds (196352: key codes 1..767 in 256 modifier sets)\n"},
        {"one record too many", 196353, 0, "--header",
         "zmapdump: /dev/stdin: byte 8: the header announces 196353 mapping records, more than "
         "a mapping table holds (196352: key codes 1..767 in 256 modifier sets)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::RunResult r = runDumpShell(
            memoryLimit(512) + "{ " + headerPrintf(c.mappings, c.composes)
                + "; cat /dev/zero; } | \"$0\" " + c.option + " /dev/stdin",
            dir.path());
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
    }
}

// A sparse file of 1.2 GB whose size matches its counts: the mapping count
// is refused at the header. A compose section is read record by record:
// sparse ones of 30 MB and 6 MB are checked and listed in less memory than
// they take.
TEST(ZmapdumpLimits, SparseFileOfMatchingSize)
{
    testsupport::TempDir dir;
    const std::string mappings
        = writeLargeZmap(dir, "mappings.bin", 100000000, 0, 16 + 1200000000ull);
    for (const char *option : {"--check", "--header", "--key=30"}) {
        SCOPED_TRACE(option);
        const testsupport::RunResult r
            = runDumpShell(memoryLimit(512) + "exec \"$0\" \"$@\"", dir.path(), {option, mappings});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "zmapdump: " + mappings
                             + ": byte 8: the header announces 100000000 mapping records, more "
                               "than a mapping table holds (196352: key codes 1..767 in 256 "
                               "modifier sets)\n");
    }
    const std::string composes = writeLargeZmap(dir, "composes.bin", 0, 5000000, 16 + 30000000);
    const testsupport::RunResult check
        = runDumpShell(memoryLimit(32) + "exec \"$0\" --check \"$1\"", dir.path(), {composes});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, composes + ": valid zmap, 0 mapping records, 5000000 compose rules\n");
    const std::string fewer = writeLargeZmap(dir, "fewer.bin", 0, 1000000, 16 + 6000000);
    const testsupport::RunResult listing = runDumpShell(
        memoryLimit(24) + "{ \"$0\" \"$1\"; echo \"status $?\"; } | tail -n 2", dir.path(), {fewer});
    EXPECT_EQ(listing.err, "");
    EXPECT_EQ(listing.out, "  U+0000 + U+0000 -> U+0000\nstatus 0\n");
}

// --check lists the first 100 problems and counts the rest, without keeping
// them.
TEST(ZmapdumpLimits, CheckKeepsTheFirstHundredProblems)
{
    testsupport::TempDir dir;
    // Two million compose records of 0xffff: three problems each.
    const std::string file = writeLargeZmap(dir, "bad.bin", 0, 2000000, 16 + 12000000, '\xff');
    const testsupport::RunResult r
        = runDumpShell(memoryLimit(128) + "exec \"$0\" --check \"$1\"", dir.path(), {file});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    const std::string prefix = "zmapdump: " + file + ": ";
    EXPECT_EQ(r.err.rfind(prefix + "byte 16: compose record 1: first character is 0xffff (no "
                                   "character)\n",
                          0),
              0u);
    std::size_t lines = 0;
    for (const char ch : r.err)
        lines += ch == '\n';
    EXPECT_EQ(lines, 101u);
    EXPECT_NE(r.err.find(prefix + "byte 214: compose record 34: first character is 0xffff"),
              std::string::npos);
    EXPECT_NE(r.err.find("\n" + prefix + "5999900 more problems not listed\n"), std::string::npos);
}

// Standard input, a pipe, and a named pipe that nobody writes to (which
// reads as empty instead of blocking the open).
TEST(ZmapdumpInput, StandardInputAndPipes)
{
    testsupport::TempDir dir;
    const std::string good = dir.write("good.zmap", zmapBytes(SmallKeymap, SmallCompose));
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    const std::string listing = zmapdump::describe(Zmap{SmallKeymap, SmallCompose}, "standard input");
    const struct {
        const char *script;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"exec \"$0\" - < good.zmap", 0, listing, ""},
        {"cat good.zmap | \"$0\" -", 0, listing, ""},
        {"exec \"$0\" --check - < good.zmap", 0,
         "standard input: valid zmap, 9 mapping records, 1 compose rules\n", ""},
        {"head -c 20 good.zmap | \"$0\" -", 3, "",
         "zmapdump: standard input: byte 20: file ends after 20 bytes, but the header's 9 "
         "mapping and 1 compose records need 130 bytes\n"},
        {"{ cat good.zmap; echo more; } | \"$0\" --check -", 3, "",
         "zmapdump: standard input: byte 130: file goes on after its last record: the header's "
         "9 mapping and 1 compose records need 130 bytes\n"},
        {"exec \"$0\" - < /dev/null", 3, "", "zmapdump: standard input: byte 0: file is empty\n"},
        // "--" ends the options; "-" still means standard input, "./-" a file.
        {"exec \"$0\" -- - < good.zmap", 0, listing, ""},
        {"exec \"$0\" ./- < good.zmap", 2, "",
         "zmapdump: cannot read './-': No such file or directory\n"},
        // timeout only ends a run that would otherwise never return.
        {"exec timeout 60 \"$0\" pipe", 3, "", "zmapdump: pipe: byte 0: file is empty\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const testsupport::RunResult r = runDumpShell(c.script, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// ---------------------------------------------------------------------------
// Questions: what a key does, how a character is typed, which symbols exist.

namespace {

// Dead acute on key 40 (and an apostrophe with AltGr), e on 18 in two sets,
// é with AltGr on 18, a Compose key with AltGr on 100, and compose rules:
// two that give é (one twice), one that gives something else.
const std::vector<Mapping> QueryKeymap = {
    {18, 0x0065, 0x00000045, 0x00, IsLetter, 0x0000},
    {18, 0x00e9, 0x000000e9, 0x02, 0x00, 0x0000},
    {18, 0x0065, 0x04000045, 0x04, IsLetter, 0x0000},
    {40, 0x0027, 0x01001251, 0x00, IsDead, 0x0000},
    {40, 0x0027, 0x00000027, 0x02, 0x00, 0x0000},
    {100, 0xffff, 0x01001120, 0x02, 0x00, 0x0000},
};
const std::vector<Composing> QueryCompose = {
    {0x0027, 0x0065, 0x00e9}, {0x0060, 0x0061, 0x00e0}, {0x0027, 0x0065, 0x00e9},
    {0x0065, 0x0027, 0x00e9},
};

} // namespace

TEST(ZmapdumpQueries, KeyAndCharacter)
{
    testsupport::TempDir dir;
    const std::string file = dir.write("q.zmap", zmapBytes(QueryKeymap, QueryCompose));
    const std::string plain = dir.write("plain.zmap", zmapBytes({QueryKeymap[0]}, {}));
    const std::string dead = dir.write("dead.zmap", zmapBytes({QueryKeymap[3]}, {}));
    // The short answer: the keys to press, as --type reads them, then what
    // they are.
    const std::string e_acute =
         "'é' (U+00E9) in '" + file + "': 1 key, 2 compose rules\n"
         "  AltGr+e                         key 18 altgr\n"
         "  ' (APOSTROPHE) e                dead key ', then e\n"
         "  Compose e AltGr+' (APOSTROPHE)  Compose, e, '\n";
    // The details after it.
    const std::string e_acute_details =
         "\n"
         "keycode  modifiers             char    Zv key code                           flags\n"
         "     18  altgr                 é       0x000000e9 eacute\n"
         "\n"
         "compose rules:\n"
         "  ' + e -> é\n"
         "    first ': key 40 plain (dead key), key 40 altgr\n"
         "    second e: key 18 plain, key 18 control\n"
         "  e + ' -> é\n"
         "    first e: key 18 plain, key 18 control\n"
         "    second ': key 40 plain (dead key), key 40 altgr\n"
         "Compose key: key 100 altgr\n";
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--key", "18", file},
         "key code 18 in '" + file + "': 3 mapping records\n"
         "\n"
         "keycode  modifiers             char    Zv key code                           flags\n"
         "     18  plain                 e       0x00000045 E                          letter\n"
         "     18  altgr                 é       0x000000e9 eacute\n"
         "     18  control               e       0x04000045 E (control)                letter\n"},
        {{"--key=100", file},
         "key code 100 in '" + file + "': 1 mapping records\n"
         "\n"
         "keycode  modifiers             char    Zv key code                           flags\n"
         "    100  altgr                 none    0x01001120 Compose\n"},
        {{"--key", "0", file}, "key code 0 in '" + file + "': no mapping record\n"},
        {{"--char", "é", file}, e_acute},
        {{"--char", "é", "--verbose", file}, e_acute + e_acute_details},
        // The U+ form, in either case and with fewer digits.
        {{"--char=u+e9", file}, e_acute},
        {{"--verbose", "--char", "U+00E9", file}, e_acute + e_acute_details},
        // A rule that no key reaches says why.
        {{"--char", "U+00E0", file},
         "'à' (U+00E0) in '" + file + "': no key, 1 compose rule\n"
         "  -                     compose rule ` + a -> à: no key types a\n"},
        {{"--char", "E", plain}, "'E' (U+0045) in '" + plain + "': no key, no compose rule\n"},
        // Each key once, by the record that types the character most
        // easily: not the dead one.
        {{"--char", "'", file},
         "''' (U+0027) in '" + file + "': 1 key, no compose rule\n"
         "  AltGr+' (APOSTROPHE)  key 40 altgr (and 1 more modifier set)\n"},
        // Only a dead key gives it.
        {{"--char", "'", dead},
         "''' (U+0027) in '" + dead + "': 1 key, no compose rule\n"
         "  ' (APOSTROPHE)        key 40 plain, a dead key\n"},
        {{"--char", "U+0020", plain}, "U+0020 in '" + plain + "': no key, no compose rule\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joinArgs(c.args));
        const DumpRun r = runInProcess(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
}

// The short answer shows the first few ways and counts the others; the
// details show the first hundred different rules that give a character.
TEST(ZmapdumpQueries, ComposeRulesBeyondTheKeptOnesAreCounted)
{
    std::vector<Composing> compose;
    for (uint16_t i = 0; i < 130; ++i)
        compose.push_back({0x0027, static_cast<uint16_t>(0x100 + i), 0x00e9});
    compose.push_back(compose.front()); // a repeat of a kept rule is not counted again
    testsupport::TempDir dir;
    const std::string file = dir.write("many.zmap", zmapBytes(QueryKeymap, compose));
    DumpRun r = runInProcess({"--char", "é", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(": 1 key, 130 compose rules\n"), std::string::npos);
    EXPECT_NE(r.out.find("  -                     compose rule ' + Ā -> é: no key types Ā\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\n  and 122 more compose rules (--verbose lists them)\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Compose key:"), std::string::npos);
    r = runInProcess({"--char", "é", "--verbose", file});
    EXPECT_EQ(r.out.find("--verbose lists them"), std::string::npos);
    EXPECT_NE(r.out.find("  ' + ţ -> é\n"), std::string::npos);  // U+0163, the hundredth
    EXPECT_EQ(r.out.find("  ' + Ť -> é\n"), std::string::npos);  // U+0164, the 101st
    EXPECT_NE(r.out.find("\n  and 30 more compose rules\nCompose key: key 100 altgr\n"),
              std::string::npos);
}

TEST(ZmapdumpQueries, CharacterArguments)
{
    const struct {
        std::string text;
        std::optional<uint16_t> value;
        const char *why;
    } cases[] = {
        {"a", 0x0061, ""},
        {"é", 0x00e9, ""},
        {"€", 0x20ac, ""},
        {"\xef\xbf\xbd", 0xfffd, ""}, // the replacement character itself
        {"U+00e9", 0x00e9, ""},
        {"u+E9", 0x00e9, ""},
        {"U+0", 0x0000, ""},
        {"U", 0x0055, ""}, // a lone U is the letter
        {"U+", std::nullopt, "give one character as UTF-8 text, or U+ and its hexadecimal code"},
        {"", std::nullopt, "give one character as UTF-8 text, or U+ and its hexadecimal code"},
        {"ab", std::nullopt, "give one character as UTF-8 text, or U+ and its hexadecimal code"},
        {"\xc3", std::nullopt, "give one character as UTF-8 text, or U+ and its hexadecimal code"},
        {"\xe9", std::nullopt, "give one character as UTF-8 text, or U+ and its hexadecimal code"},
        {"a\xc3", std::nullopt, "give one character as UTF-8 text, or U+ and its hexadecimal code"},
        {std::string("\0", 1), 0x0000, ""},
        {"U+12G4", std::nullopt, "U+ must be followed by hexadecimal digits"},
        {"U+1234567", std::nullopt, "U+ must be followed by hexadecimal digits"},
        {"U+FFFF", std::nullopt, "U+FFFF stands for no character in a zmap"},
        {"\xef\xbf\xbf", std::nullopt, "U+FFFF stands for no character in a zmap"},
        {"U+10000", std::nullopt, "U+10000 lies beyond U+FFFF: a zmap holds 16-bit characters only"},
        {"😀", std::nullopt, "U+1F600 lies beyond U+FFFF: a zmap holds 16-bit characters only"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_EQ(zmapdump::parseCharacter(c.text, why), c.value);
        EXPECT_EQ(why, c.why);
    }
}

// The symbol list is the resolver's own answer for every name the tables
// hold: names it refuses are missing, synonyms say what they stand for.
TEST(ZmapdumpSymbols, ListsWhatTheResolverAccepts)
{
    const DumpRun r = runInProcess({"--symbols"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const struct {
        const char *line; // the whole line, or a name that must not start one
        bool listed;
    } cases[] = {
        {"symbol                Zv key code  char    meaning", true},
        {"VoidSymbol            0x01ffffff   none    the key does nothing", true},
        {"space                 0x00000020   U+0020", true},
        {"agrave                0x000000e0   à", true},
        {"a                     0x00000041   a", true},
        {"Z                     0x0000005a   Z", true},
        {"KP_MinPlus            0x200000b1   ±", true},
        {"KP_Enter              0x21000005   none", true},
        {"MediaTogglePlayPause  0x01000086   none", true},
        {"Home                  0x01000010   none    same as Find", true},
        {"Control_h             0x01000003   none    same as BackSpace", true},
        {"AltGr_R               0x01001103   none    modifier altgr, same as AltGr", true},
        {"dead_ogonek           0x0100125b   ,       dead key, same as dead_cedilla", true},
        {"Shift                 0x01000020   none    modifier shift", true},
        {"Console_1             0x01000000   none    system console 1", true},
        {"Console_128           0x01000000   none    system console 128", true},
        {"Decr_Console          0x01000000   none    system previous console", true},
        {"ZvZap                 0x01000000   none    system zap", true},
        {"Break ", false},       // its table code is the no-key value
        {"Control_j ", false},   // a synonym of a name without a row
        {"Console_129 ", false}, // beyond the last console
        {"Console_0 ", false},
        {"Linefeed ", false},
        {"5 ", false},
        {"% ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const std::string line = std::string("\n") + c.line + (c.listed ? "\n" : "");
        EXPECT_EQ(("\n" + r.out).find(line) != std::string::npos, c.listed);
    }
    EXPECT_NE(r.out.find("\nAlso accepted:\n  U+XXXX, u+XXXX"), std::string::npos);
    EXPECT_NE(r.out.find("shift_ 0x02000000"), std::string::npos);
    EXPECT_NE(r.out.find("ctrlr_ 0x04000000"), std::string::npos);
}

TEST(ZmapdumpHint, ForeignFilesNameTheirProgram)
{
    const std::string text = "it is text, such as a keymap source, which keyconv converts: ";
    const std::string gzip = "it is gzip-compressed data, such as an installed keymap source, "
                             "which keyconv reads as it is: ";
    const struct {
        std::string bytes;
        std::string name;
        std::string hint;
    } cases[] = {
        {"keycode 30 = a\n", "de.kmap", text + "keyconv 'de.kmap' out.zmap"},
        {"# comment\r\n\tkeymaps 0-2\f\v\n", "x", text + "keyconv 'x' out.zmap"},
        {"keycode 30 = \xe9\n", "latin1.kmap", text + "keyconv 'latin1.kmap' out.zmap"},
        {"keycode 30 = a\n", "-", text + "keyconv /dev/stdin out.zmap"},
        {"\x1f\x8b\x08\x08rest", "de.kmap.gz",
         gzip + "keyconv 'de.kmap.gz' out.zmap (a compressed zmap: zcat 'de.kmap.gz' | zmapdump -)"},
        {"\x1f\x8b", "-", gzip + "keyconv /dev/stdin out.zmap (a compressed zmap: zcat /dev/stdin "
                                 "| zmapdump -)"},
        {"", "empty", ""},
        {std::string("keycode\0", 8), "nul", ""},
        {"\x7f" "ELF", "program", ""},
        {"text\x1b[2J", "escape", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zmapdump::foreignHint(c.bytes, c.name), c.hint);
    }
}

// A compose table longer than the batches it is read in comes out whole and
// in order, from a file and from a pipe, in every form.
TEST(ZmapdumpInput, LongComposeTableInBatches)
{
    std::vector<Composing> compose;
    for (uint32_t i = 0; i < 70001; ++i)
        compose.push_back({static_cast<uint16_t>(0x20 + i % 90), static_cast<uint16_t>(1 + i % 60000),
                           static_cast<uint16_t>(0x100 + i % 1000)});
    const Zmap zmap{SmallKeymap, compose};
    testsupport::TempDir dir;
    dir.write("long.zmap", zmapBytes(zmap.keymap, zmap.keycompose));
    keyconv::MemoryDevice header;
    ASSERT_TRUE(keyconv::writeDefaultKeymapHeader(header, zmap.keymap, zmap.keycompose));
    const struct {
        const char *script;
        std::string out;
    } cases[] = {
        {"exec \"$0\" --header long.zmap", header.bytes()},
        {"cat long.zmap | \"$0\" --header -", header.bytes()},
        {"cat long.zmap | \"$0\" -", zmapdump::describe(zmap, "standard input")},
        {"cat long.zmap | \"$0\" --check -",
         "standard input: valid zmap, 9 mapping records, 70001 compose rules\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const testsupport::RunResult r = runDumpShell(c.script, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out == c.out) << r.out.size() << " bytes instead of " << c.out.size();
    }
}

// The command in the hint for a keymap source can be pasted into a shell
// whatever the file is called: the shell passes the name to keyconv as one
// word and runs nothing that the name holds.
TEST(ZmapdumpHint, CommandIsSafeToPaste)
{
    const std::string names[] = {
        "x'$(touch PWNED)'.kmap", "x\"$(touch PWNED)\".kmap", "`touch PWNED`.kmap",
        "a b;touch PWNED.kmap",   "-x.kmap",                  "--header",
        "''",                     "new\nline.kmap",           "x\\'.kmap",
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        dir.write(name, "keycode 30 = a\n");
        const testsupport::RunResult r
            = testsupport::runProgram(ZMAPDUMP_BINARY, {"--", name}, dir.path());
        EXPECT_EQ(r.status, zmapdump::StatusInvalid);
        const std::string lead = "which keyconv converts: ";
        const std::size_t at = r.err.find(lead);
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string command = r.err.substr(at + lead.size(), r.err.size() - at - lead.size() - 1);
        // keyconv stands in for itself: it prints the words it gets.
        const testsupport::RunResult pasted = testsupport::runProgram(
            "/bin/sh", {"-c", "keyconv() { printf '%s|' \"$@\"; }\n" + command}, dir.path());
        EXPECT_EQ(pasted.status, 0) << command;
        const std::string file = name.starts_with('-') ? "./" + name : name;
        EXPECT_EQ(pasted.out, file + "|out.zmap|") << command;
        EXPECT_FALSE(testsupport::fileExists(dir.file("PWNED"))) << command;
    }
    EXPECT_EQ(zmapdump::shellWord("it's"), "'it'\\''s'");
}

// A reader that stops reading (`zmapdump big.zmap | head -1`) ends the run
// with status 4 and no message, in every mode that writes much; it is not
// killed by SIGPIPE.
TEST(ZmapdumpBinary, ReaderThatStopsReading)
{
    std::vector<Mapping> keymap;
    for (uint16_t keycode = 1; keycode <= 500; ++keycode)
        for (uint8_t set = 0; set < 40; ++set)
            keymap.push_back({keycode, 0x61, 0x41, set, 0, 0});
    testsupport::TempDir dir;
    const std::string big = dir.write("big.zmap", zmapBytes(keymap, {}));
    const std::string other = dir.write("other.zmap", zmapBytes({keymap.front()}, {}));
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{big}, 4},
        {{"--header", big}, 4},
        {{"--kmap", big}, 4},
        {{"--diff", big, other}, 2},
    };
    for (const auto &c : cases) {
        std::string words;
        for (const std::string &a : c.args)
            words += " '" + a + "'";
        SCOPED_TRACE(words);
        const testsupport::RunResult r = runDumpShell(
            "{ \"$0\"" + words + "; echo \"status $?\" >&2; } | head -c 1 > /dev/null", dir.path());
        EXPECT_EQ(r.err, "status " + std::to_string(c.status) + "\n");
    }
}
