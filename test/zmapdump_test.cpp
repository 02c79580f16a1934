// zmapdump: the listing of a small known zmap, every --check failure with
// its byte offset, the header form against keyconv --header, and the command
// line with its exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboardmap.h"
#include "support/run.h"
#include "zmapdump.h"

using namespace ZKeyboardMap;

namespace {

// The bytes of a zmap file with the given header counts and records.
std::string zmapBytes(const std::vector<Mapping> &keymap, const std::vector<Composing> &compose,
                      uint32_t magic = FileMagic, uint32_t version = 1)
{
    keyconv::MemoryDevice dev;
    keyconv::DataStream ds(dev);
    ds << magic << version << static_cast<uint32_t>(keymap.size())
       << static_cast<uint32_t>(compose.size());
    for (const Mapping &m : keymap)
        ds << m;
    for (const Composing &c : compose)
        ds << c;
    return dev.bytes();
}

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
    for (uint16_t i = 0; i < 60; ++i)
        keys.push_back({0, 0x61, 0x41, static_cast<uint8_t>(i), 0, 0}); // key code 0, in order
    testsupport::TempDir dir;
    const std::string file = dir.write("bad.zmap", zmapBytes(keys, {}));
    const DumpRun r = runInProcess({"--check", file});
    EXPECT_EQ(r.status, zmapdump::StatusInvalid);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("zmapdump: " + file + ": byte 16: mapping record 1: key code 0 is out "
                         "of range 1..767\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("byte 604: mapping record 50: key code 0"), std::string::npos);
    EXPECT_EQ(r.err.find("mapping record 51:"), std::string::npos);
    EXPECT_NE(r.err.find("zmapdump: " + file + ": 10 more problems not listed\n"), std::string::npos);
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
        {{"--dump", good}, 1, "", "zmapdump: unknown option '--dump'\n"},
        {{"-c", good}, 1, "", "zmapdump: unknown option '-c'\n"},
        {{"--version"}, 0, "zmapdump (keyconv) " KEYCONV_VERSION "\n", ""},
        // "--" ends the options: a file may be called --check.
        {{"--", "--check"}, 2, "", "zmapdump: cannot read '--check'"},
    };
    for (const auto &c : cases) {
        std::string joined;
        for (const auto &a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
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
    EXPECT_EQ(help.out.rfind("Usage: zmapdump [--check | --header] <zmap>\n", 0), 0u);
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
