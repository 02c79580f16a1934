// SPDX-License-Identifier: MIT
// The kmap2zmap program as a user runs it: keyconv's statuses, messages and
// output rule; --help and --version; standard input and output as "-"; the
// writers keyconv uses; -q and --strict; and keymaps found by their bare
// name in the system's keymap directories.
#include <gtest/gtest.h>

#include "commandline.h"
#include "driver.h"
#include "keyboardmap.h"
#include "keymapsearch.h"
#include "support/run.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

RunResult kmap2zmap(const std::vector<std::string> &args, const std::string &cwd = {})
{
    return testsupport::runProgram(KMAP2ZMAP_BINARY, args, cwd);
}

const std::string Summary1 = "\nParsing the specified keymap(s) produced 1 warning(s).\n"
                             "Your generated zmap might not be complete.\n";
const std::string ConsoleOnly1 = "Left out 1 console-only action(s), which no handler uses "
                                 "(--verbose lists them).\n";

TEST(KmapDriver, UsageHelpAndVersion)
{
    RunResult r = kmap2zmap({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("kmap2zmap: a keymap and an output file are needed\n")
                         + kmap2zmap::UsageText);
    EXPECT_EQ(r.out, "");
    r = kmap2zmap({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kmap2zmap::UsageText);
    r = kmap2zmap({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "kmap2zmap (keyconv) " KEYCONV_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

TEST(KmapDriver, FailuresKeepKeyconvsStatusesAndTheOutput)
{
    TempDir dir;
    const std::string good = dir.write("good.kmap", "keycode 30 = a\n");
    const std::string empty = dir.write("empty.kmap", "# nothing\n");
    const std::string lossy = dir.write("lossy.kmap", "keycode 30 = a\nkeycode 31 = U+1F600\n");
    const std::string old = dir.write("old.zmap", "previous bytes");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{dir.file("nope.kmap"), old}, 2, "Could not read from '" + dir.file("nope.kmap") + "'.\n"},
        {{good, dir.file("no/such/dir/out.zmap")}, 3,
         "Could not write to '" + dir.file("no/such/dir/out.zmap") + "'.\n"},
        {{empty, good, old}, 4, "Parsing kmap '" + empty + "' failed.\n"},
        // A loss fails the run with --strict, after the warning and the summary.
        {{"--strict", lossy, old}, 4,
         "Warning: keymap file '" + lossy + "', line 2: symbol types U+1F600, above U+FFFF: U+1F600\n"
             + Summary1 + "kmap2zmap: 1 warning(s) lose characters; --strict writes no zmap.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const RunResult r = kmap2zmap(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readFile(old), "previous bytes");
    }
    EXPECT_FALSE(fileExists(dir.file("new.zmap")));
    EXPECT_EQ(kmap2zmap({"--strict", empty, good, dir.file("new.zmap")}).status, 4);
    EXPECT_FALSE(fileExists(dir.file("new.zmap")));
}

TEST(KmapDriver, StrictPassesWhatLosesNoCharacterAndQuietShowsOnlyLosses)
{
    TempDir dir;
    const std::string map = dir.write("m.kmap", "keycode 30 = a Hex_0\nkeycode 31 = nosuchname\n");
    const std::string out = dir.file("out.zmap");
    const std::string unknown =
        "Warning: keymap file '" + map + "', line 2: symbol could not be parsed: nosuchname\n";
    // Hex_0, a console-only action, is no warning: one line says how many
    // such places were left out.
    RunResult r = kmap2zmap({map, out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, unknown + ConsoleOnly1 + Summary1);
    r = kmap2zmap({"-q", map, out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, unknown + Summary1);

    const std::string harmless = dir.write("h.kmap", "keycode 30 = a Hex_0\n");
    r = kmap2zmap({"--quiet", "--strict", harmless, out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ZKeyboardMap::Zmap z;
    ASSERT_TRUE(ZKeyboardMap::loadZmap(readFile(out), z));
    EXPECT_EQ(z.keymap.size(), 1u);
}

// The console's actions: those only the console uses are one summary line
// (--verbose lists each, and no summary of warnings follows); one that a
// handler could have used (a lock key) is a warning that fails --strict.
TEST(KmapDriver, ConsoleOnlyActionsAreSummedUpAndOthersAreLosses)
{
    TempDir dir;
    const std::string only = dir.write("only.kmap", "keycode 30 = a Show_Memory\n"
                                                    "keycode 31 = Scroll_Backward Hex_A\n");
    const std::string out = dir.file("out.zmap");
    RunResult r = kmap2zmap({"--strict", only, out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Left out 3 console-only action(s), which no handler uses (--verbose lists them).\n");
    r = kmap2zmap({"--verbose", only, out});
    EXPECT_EQ(r.status, 0);
    const std::string note = "Note: keymap file '" + only + "', line ";
    EXPECT_EQ(r.err, note + "1: console-only action left out: Show_Memory\n" + note
                         + "2: console-only action left out: Scroll_Backward\n" + note
                         + "2: console-only action left out: Hex_A\n"
                         + "Left out 3 console-only action(s), which no handler uses.\n");
    r = kmap2zmap({"-q", only, out});
    EXPECT_EQ(r.err, "");

    const std::string lock = dir.write("lock.kmap", "keycode 30 = a AltGr_Lock\n");
    r = kmap2zmap({"--strict", lock, out});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "Warning: keymap file '" + lock + "', line 1: symbol has no Zv key: AltGr_Lock\n"
                         + Summary1 + "kmap2zmap: 1 warning(s) lose characters; --strict writes no zmap.\n");
}

TEST(KmapDriver, StandardInputAndOutput)
{
    const RunResult r = testsupport::runProgram(
        "/bin/sh", {"-c", "printf 'keycode 30 = a A\\n' | \"$0\" - - | od -An -tx1 | head -n 1",
                    KMAP2ZMAP_BINARY});
    EXPECT_EQ(r.status, 0);
    // "ZMAP", version 1, two records, no compose rule.
    EXPECT_EQ(r.out, " 5a 4d 41 50 00 00 00 01 00 00 00 02 00 00 00 00\n");
    EXPECT_EQ(r.err, "");
}

// A closed standard output takes nothing: --help and an output "-" fail
// with the status of an output that cannot be written, as in the other
// programs.
TEST(KmapDriver, ClosedStandardOutputIsNotWritable)
{
    TempDir dir;
    dir.write("k.kmap", "keycode 30 = a A\n");
    const struct {
        const char *script;
        int status;
        std::string err;
    } cases[] = {
        {"exec \"$0\" --help >&-", 5, "kmap2zmap: cannot write to standard output\n"},
        {"exec \"$0\" --version >&-", 5, "kmap2zmap: cannot write to standard output\n"},
        {"exec \"$0\" k.kmap - >&-", 3, "Could not write to '-'.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const RunResult r = testsupport::runProgram("/bin/sh", {"-c", c.script, KMAP2ZMAP_BINARY}, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(KmapDriver, WritesWhatKeyconvWritesWhereTheyReadAlike)
{
    TempDir dir;
    const std::string map = dir.write("m.kmap", "keycode 30 = a A ae AE\n"
                                                "keycode 2 = one exclam\n"
                                                "compose '`' 'a' to 224\n");
    for (const std::vector<std::string> &mode : {std::vector<std::string>{},
                                                 std::vector<std::string>{"--header"}}) {
        std::vector<std::string> args = mode;
        args.push_back(map);
        args.push_back(dir.file("k2z.out"));
        ASSERT_EQ(kmap2zmap(args).status, 0);
        args.back() = dir.file("keyconv.out");
        ASSERT_EQ(testsupport::runKeyconv(args).status, 0);
        EXPECT_EQ(readFile(dir.file("k2z.out")), readFile(dir.file("keyconv.out")));
    }
}

// A keymap given by its bare name, as loadkeys finds it.
TEST(KmapDriver, FindsKeymapsByName)
{
    TempDir dir;
    dir.write("share/keymaps/i386/qwertz/de.kmap.gz", "");
    dir.write("share/keymaps/i386/qwertz/de.map", "");
    dir.write("share/keymaps/i386/include/de.inc", "");
    dir.write("share/keymaps/i386/qwertz/more/de.kmap", "");
    dir.write("share/keymaps/us.kmap", "");
    dir.write("share/keymaps/sun/us", "");
    dir.write("other/keymaps/fr.kmap", "");
    dir.write("share/keymaps/fr/x.kmap", ""); // a directory named fr is no keymap
    const std::vector<std::string> dirs = {dir.file("share/keymaps"), dir.file("other/keymaps")};
    const struct {
        std::string name;
        std::string found;
    } cases[] = {
        {"de", "share/keymaps/i386/qwertz/de.map"},  // nearest, then .map before .kmap.gz
        {"us", "share/keymaps/us.kmap"},             // nearest to the directory
        {"fr", "other/keymaps/fr.kmap"},             // the first directory that has one
        {"it", ""},
        {"i386/qwertz/de", ""},                      // no bare name
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = kmap2zmap::findKeymap(c.name, dirs);
        if (c.found.empty())
            EXPECT_EQ(found, std::nullopt);
        else
            EXPECT_EQ(found, dir.file(c.found));
    }
}

TEST(KmapDriver, ReadsAKeymapNamedOnTheCommandLineByItsName)
{
    TempDir dir;
    dir.write("keymaps/i386/include/base.inc", "keycode 30 = a\n");
    dir.write("keymaps/i386/qwerty/xx.kmap", "include \"base\"\nkeycode 31 = s nosuchname\n");
    const std::string out = dir.file("xx.zmap");
    std::string err, out_text;
    std::vector<std::string> warnings;
    const kmap2zmap::Streams streams{
        [&](std::string_view bytes) { out_text += bytes; return true; },
        [&](std::string_view bytes) { err += bytes; },
        keyconv::WarningLog([&](std::string_view line) { warnings.emplace_back(line); })};
    const int status = kmap2zmap::runKmap2zmap({"kmap2zmap", "xx", out}, streams,
                                               {dir.file("keymaps")});
    EXPECT_EQ(status, 0);
    // The warnings name the file found; its includes are found beside it.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Warning: keymap file '"
                                                  + dir.file("keymaps/i386/qwerty/xx.kmap")
                                                  + "', line 2: symbol could not be parsed: nosuchname"}));
    EXPECT_EQ(err, Summary1);
    ZKeyboardMap::Zmap z;
    ASSERT_TRUE(ZKeyboardMap::loadZmap(readFile(out), z));
    EXPECT_EQ(z.keymap.size(), 3u); // a and A of the include, s
    // A name found nowhere is an unreadable input.
    EXPECT_EQ(kmap2zmap::runKmap2zmap({"kmap2zmap", "yy", out}, streams, {dir.file("keymaps")}), 2);
    EXPECT_EQ(err, Summary1 + "Could not read from 'yy'.\n");
}

// After the -I directories, an include is looked for where loadkeys looks
// last: include, i386/include and mac/include of the system's keymap
// directories (as mac-dvorak's include is found in i386/include).
TEST(KmapDriver, IncludesAreLookedForInTheSystemsIncludeDirectories)
{
    TempDir dir;
    dir.write("keymaps/i386/include/bare.inc", "keycode 30 = a\n");
    dir.write("keymaps/mac/include/bare.inc", "keycode 30 = b\n");
    dir.write("keymaps/mac/include/macs.inc", "keycode 31 = c\n");
    dir.write("extra/bare.inc", "keycode 30 = d\n");
    const std::string map = dir.write("copy/dvorak.kmap", "include \"bare.inc\"\ninclude \"macs\"\n");
    const std::string out = dir.file("out.zmap");
    std::vector<std::string> warnings;
    const kmap2zmap::Streams streams{[](std::string_view) { return true; }, [](std::string_view) {},
                                     keyconv::WarningLog([&](std::string_view line) { warnings.emplace_back(line); })};
    const auto records = [&](std::vector<std::string> args) {
        warnings.clear();
        args.insert(args.begin(), "kmap2zmap");
        args.push_back(map);
        args.push_back(out);
        EXPECT_EQ(kmap2zmap::runKmap2zmap(args, streams, {dir.file("keymaps")}), 0);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        ZKeyboardMap::Zmap z;
        EXPECT_TRUE(ZKeyboardMap::loadZmap(readFile(out), z));
        std::string typed;
        for (const auto &m : z.keymap)
            typed += static_cast<char>(m.unicode);
        return typed;
    };
    EXPECT_EQ(records({}), "ac");                          // i386/include before mac/include
    EXPECT_EQ(records({"-I", dir.file("extra")}), "dc");   // -I before them
}

} // namespace
