// SPDX-License-Identifier: MIT
// zmapdump --diff: the records in which two zmaps differ, in the listing's
// columns, the compose rules only in one of them, the summary, and the
// statuses of diff and cmp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diff.h"
#include "keyboardmap.h"
#include "support/run.h"
#include "support/zmapfile.h"
#include "zmapdump.h"

using namespace ZKeyboardMap;
using testsupport::zmapBytes;

namespace {

// Writes the diff into memory under the fixed names 'a.zmap' and 'b.zmap', which every expected
// text below quotes. It hands writeDiff's result back through differ and returns exactly the bytes
// written.
std::string diffText(const Zmap &a, const Zmap &b, bool &differ)
{
    keyconv::MemoryDevice out;
    differ = zmapdump::writeDiff(out, "a.zmap", a, "b.zmap", b);
    return out.bytes();
}

// Records are fields in the order keycode, character, Zv key code, modifier set, flags, special. Q
// and A share key code 16 and modifier set 0, so between the two maps they pair up as one changed
// record (a "-" line over a "+" line), not one record only on each side.
const Mapping Q = {16, 0x0071, 0x00000051, 0, IsLetter, 0};
const Mapping Q_SHIFT = {16, 0x0051, 0x00000051, 1, IsLetter, 0};
const Mapping A = {16, 0x0061, 0x00000041, 0, IsLetter, 0};
const Mapping W = {17, 0x0077, 0x00000057, 0, IsLetter, 0};
// Only b holds key code 42, so it is listed alone with a "+" and counted as only in 'b.zmap'.
const Mapping SHIFT = {42, 0xffff, 0x01000020, 0, IsModifier, ModShiftL};
// Compose rules are listed as first + second -> result, as the expected "` + a -> à" shows.
const Composing GRAVE_A = {0x60, 0x61, 0xe0}, ACUTE_E = {0x27, 0x65, 0xe9}, TILDE_N = {0x7e, 0x6e, 0xf1};

} // namespace

TEST(ZmapdumpDiff, RecordsAndRules)
{
    // a holds ACUTE_E twice and b once. Rules pair off one for one, so one copy in a is left over.
    // That is why ACUTE_E appears among the rules only in 'a.zmap', which counts 2 (GRAVE_A and
    // that copy), while its header counts 3.
    const Zmap a{{Q, Q_SHIFT, W}, {GRAVE_A, ACUTE_E, ACUTE_E}};
    const Zmap b{{A, Q_SHIFT, SHIFT}, {ACUTE_E, TILDE_N}};
    bool differ = false;
    // Each group (changed pair, only-in-a, only-in-b) ends with a blank line. The summary counts 1
    // changed record (16), 1 only in a (17) and 1 only in b (42).
    EXPECT_EQ(diffText(a, b, differ),
              "--- 'a.zmap': 3 mapping records, 3 compose rules\n"
              "+++ 'b.zmap': 3 mapping records, 2 compose rules\n"
              "\n"
              " keycode  modifiers             char    Zv key code                           flags\n"
              "-     16  plain                 q       0x00000051 Q                          letter\n"
              "+     16  plain                 a       0x00000041 A                          letter\n"
              "\n"
              "-     17  plain                 w       0x00000057 W                          letter\n"
              "\n"
              "+     42  plain                 none    0x01000020 Shift/ShiftL/ShiftR        modifier shiftl\n"
              "\n"
              "compose rules only in 'a.zmap':\n"
              "- ` + a -> à\n"
              "- ' + e -> é\n"
              "\n"
              "compose rules only in 'b.zmap':\n"
              "+ ~ + n -> ñ\n"
              "\n"
              "1 mapping records changed; only in 'a.zmap': 1 mapping records, 2 compose rules; only "
              "in 'b.zmap': 1 mapping records, 1 compose rules\n");
    // differ carries writeDiff's own result, which must be true whenever any group was listed.
    EXPECT_TRUE(differ);
}

TEST(ZmapdumpDiff, SameAndAlmostSame)
{
    const Zmap a{{Q, Q_SHIFT, W}, {GRAVE_A, ACUTE_E}};
    // Starts true, so the check below proves writeDiff set it to false rather than leaving it
    // unchanged.
    bool differ = true;
    EXPECT_EQ(diffText(a, a, differ), "--- 'a.zmap': 3 mapping records, 2 compose rules\n"
                                      "+++ 'b.zmap': 3 mapping records, 2 compose rules\n"
                                      "\n"
                                      "no difference: 3 mapping records and 2 compose rules\n");
    EXPECT_FALSE(differ);
    // The same rules in another order: the files differ, and where two
    // rules start alike the order decides which one counts.
    const std::string reordered = diffText(a, Zmap{a.keymap, {ACUTE_E, GRAVE_A}}, differ);
    // The rules are the same as a multiset, yet the maps still count as different, with a note in
    // place of listed rules.
    EXPECT_TRUE(differ);
    EXPECT_NE(reordered.find("\nthe same 2 compose rules in another order\n"), std::string::npos);
    // Records out of order on one side: matched by key code and modifier
    // set all the same, and said.
    const std::string unsorted = diffText(a, Zmap{{W, Q, Q_SHIFT}, a.keycompose}, differ);
    // Every record finds its partner, so all counts are 0. The maps still differ, and the
    // out-of-order side is named.
    EXPECT_TRUE(differ);
    EXPECT_NE(unsorted.find("('b.zmap' holds its mapping records out of key code and modifier set order)\n"),
              std::string::npos);
    EXPECT_NE(unsorted.find("\n0 mapping records changed; only in 'a.zmap': 0 mapping records, 0 "
                            "compose rules; only in 'b.zmap': 0 mapping records, 0 compose rules\n"),
              std::string::npos);
}

// The statuses of diff and cmp: 0 same, 1 different, 2 for every trouble.
TEST(ZmapdumpDiff, Statuses)
{
    testsupport::TempDir dir;
    const std::string a = dir.write("a.zmap", zmapBytes({Q, W}, {GRAVE_A}));
    const std::string copy = dir.write("copy.zmap", zmapBytes({Q, W}, {GRAVE_A}));
    const std::string b = dir.write("b.zmap", zmapBytes({A, W}, {GRAVE_A}));
    // A header of 8 bytes only. The expected message reports the file ending at byte 8.
    const std::string bad = dir.write("bad.zmap", std::string("ZMAP\0\0\0\2", 8));
    // A text file, which must be rejected with a hint rather than read as a zmap.
    const std::string text = dir.write("de.kmap", "keycode 30 = a\n");
    // Only named and never written, so reading it fails.
    const std::string missing = dir.file("missing.zmap");
    // Statuses: 0 same, 1 different, 2 trouble. --di and --dif are accepted as --diff, options may
    // follow a file, and --check on two files yields 1, not 2.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out; // a part that must be there, or empty for "nothing"
        std::string err; // a part that must be there, or empty for "nothing"
    } cases[] = {
        {{"--diff", a, copy}, 0, "\nno difference: 2 mapping records and 1 compose rules\n", ""},
        {{"--diff", a, b}, 1, "\n1 mapping records changed;", ""},
        {{a, "--diff", b}, 1, "+     16  plain ", ""},
        {{"--diff", a, missing}, 2, "", "zmapdump: cannot read '" + missing + "'"},
        {{"--diff", bad, a}, 2, "", "zmapdump: " + bad + ": byte 8: file ends after 8 bytes"},
        {{"--diff", text, a}, 2, "", "it is text, such as a keymap source"},
        {{"--diff", a}, 2, "", "zmapdump: --diff needs two zmap files\n"},
        {{"--diff", a, b, copy}, 2, "", "zmapdump: --diff compares two zmap files, not 3\n"},
        {{"--diff", "--check", a, b}, 2, "", "zmapdump: --diff and --check cannot be used together\n"},
        {{"--diff", "--bad", a, b}, 2, "", "zmapdump: unknown option '--bad'\n"},
        {{"--di", a, b}, 1, "+     16  plain ", ""},
        {{"--dif", "--bad", a, b}, 2, "", "zmapdump: unknown option '--bad'\n"},
        {{"--diff", "-", "-"}, 2, "", "zmapdump: standard input can be read only once\n"},
        // "--" ends the options: --diff is then a file.
        {{"--", "--diff"}, 2, "", "zmapdump: cannot read '--diff'"},
        {{"--check", a, b}, 1, "", "zmapdump: one zmap file at a time, not 2\n"},
    };
    for (const auto &c : cases) {
        // The program name goes first as args[0]. Every case gives at least two arguments, so
        // args[1] and args[2] in the trace exist.
        std::vector<std::string> args = {"zmapdump"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out, err;
        SCOPED_TRACE(args[1] + " " + args[2]);
        EXPECT_EQ(zmapdump::run(args, out, err), c.status);
        // An empty expectation means the stream must be exactly empty, not merely unchecked.
        if (c.out.empty())
            EXPECT_EQ(out, "");
        else
            EXPECT_NE(out.find(c.out), std::string::npos) << out;
        if (c.err.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
}

// --diff takes only what --check takes: a file --check rejects is trouble,
// with the same messages, on either side.
TEST(ZmapdumpDiff, RejectsWhatCheckRejects)
{
    testsupport::TempDir dir;
    const std::string good = dir.write("good.zmap", zmapBytes({Q, W}, {GRAVE_A}));
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"duplicate", zmapBytes({Q, Q, W}, {GRAVE_A})},
        {"out of order", zmapBytes({W, Q}, {GRAVE_A})},
        {"unknown flags", zmapBytes({{16, 0x71, 0x51, 0, 0x12, 0}, W}, {})},
        {"no character in a rule", zmapBytes({Q, W}, {GRAVE_A, {0x60, 0xffff, 0xe0}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = dir.write("bad.zmap", c.bytes);
        std::string out, check_err;
        // --check on the bad file gives the reference message that --diff must reproduce.
        EXPECT_EQ(zmapdump::run({"zmapdump", "--check", bad}, out, check_err), zmapdump::StatusInvalid);
        // Stops the test here so the equality check below cannot pass vacuously on two empty
        // messages.
        ASSERT_NE(check_err, "");
        // The bad file is tried on each side in turn.
        for (const auto &[first, second] : {std::pair(bad, good), std::pair(good, bad)}) {
            std::string err;
            // out still holds whatever the --check run wrote, so it is cleared before it is
            // checked to stay empty.
            out.clear();
            EXPECT_EQ(zmapdump::run({"zmapdump", "--diff", first, second}, out, err), 2);
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, check_err);
        }
    }
}

// As a program: standard input as one side, and an unwritable standard
// output is trouble, not "different".
TEST(ZmapdumpDiff, AsAProgram)
{
    testsupport::TempDir dir;
    const std::string a = dir.write("a.zmap", zmapBytes({Q, W}, {GRAVE_A}));
    const std::string b = dir.write("b.zmap", zmapBytes({A, W}, {GRAVE_A}));
    const struct {
        std::string script;
        int status;
        std::string err;
    } cases[] = {
        {"exec \"$0\" --diff - b.zmap < a.zmap", 1, ""},
        {"exec \"$0\" --diff a.zmap - < a.zmap", 0, ""},
        {"exec \"$0\" --diff a.zmap b.zmap > /dev/full", 2, "zmapdump: cannot write to standard output\n"},
        {"exec \"$0\" --diff a.zmap a.zmap >&-", 2, "zmapdump: cannot write to standard output\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // Under sh -c, the argument after the script becomes $0, so "$0" runs the built binary.
        // Running in dir.path() lets the relative file names resolve.
        const testsupport::RunResult r
            = testsupport::runProgram("/bin/sh", {"-c", c.script, ZMAPDUMP_BINARY}, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

// A stream whose header announces more compose rules than memory holds:
// trouble with a message, not a crash.
TEST(ZmapdumpDiff, OutOfMemoryIsTrouble)
{
#ifdef KEYCONV_SANITIZED
    // The address space limit set in the script would stop the sanitizer runtime before the
    // program starts.
    GTEST_SKIP() << "the sanitizer runtime cannot start under an address space limit";
#endif
    testsupport::TempDir dir;
    dir.write("a.zmap", zmapBytes({Q, W}, {GRAVE_A}));
    // ulimit -v caps the shell's address space, and the pipe inherits it. The stream reaches
    // zmapdump as the "-" side, so the failing allocation happens while standard input is read.
    const std::string script = "ulimit -v 400000; { printf 'ZMAP\\0\\0\\0\\1\\0\\0\\0\\0\\377\\377\\377\\377';"
                               " head -c 2000000000 /dev/zero; } | \"$0\" --diff - a.zmap";
    const testsupport::RunResult r = testsupport::runProgram("/bin/sh", {"-c", script, ZMAPDUMP_BINARY}, dir.path());
    // Running out of memory counts as trouble: status 2 with one exact line, not a crash or signal
    // status.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zmapdump: out of memory\n");
}
