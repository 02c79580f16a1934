// SPDX-License-Identifier: MIT
// The xkb2zmap program as a user runs it: exit statuses with their messages,
// the warnings of a fixture keymap word for word, the header form, nothing
// left behind on failure, and a result that no environment variable, no
// ~/.XCompose and no ~/.config/xkb can change.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "keyboardmap.h"
#include "support/run.h"
#include "support/xkb_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::runXkb2zmap;
using testsupport::TempDir;

namespace {

// Fixture keymaps live under the test data directory fixed at build time, and the same directory
// is passed as --xkb-root in the fixture runs below.
const std::string FixtureDir = std::string(KEYCONV_TEST_DATA) + "/xkb";
const std::string SmallXkb = FixtureDir + "/small.xkb";

// Runs xkb2zmap in an environment that holds only `env` and a PATH.
RunResult xkb2zmapWithEnvironment(const std::vector<std::string> &env,
                                  const std::vector<std::string> &args)
{
    // env -i clears the inherited environment, so the child sees only this PATH plus the given
    // assignments; they must come before the program path, because env takes the first word that
    // is not VAR=value as the command.
    std::vector<std::string> all = {"-i", "PATH=/usr/bin:/bin"};
    all.insert(all.end(), env.begin(), env.end());
    // The binary follows every assignment and precedes the tool's own arguments; for example env
    // {"HOME=/x"} with args {"us","o.zmap"} runs env -i PATH=/usr/bin:/bin HOME=/x <binary> us
    // o.zmap.
    all.push_back(XKB2ZMAP_BINARY);
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::runProgram("/usr/bin/env", all);
}

// The fixture keymap converted without compose rules; --xkb-root names a
// directory that exists, so that the run needs no installed XKB data.
std::vector<std::string> fixtureArgs(std::vector<std::string> extra, const std::string &out)
{
    // Options first, then any extras, then the layout name "small" and the output path as the last
    // two words, so every caller gets the same positional order.
    std::vector<std::string> args = {"--xkb-root", FixtureDir, "--no-compose", "--keymap",
                                      SmallXkb};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("small");
    args.push_back(out);
    return args;
}

// With --no-compose on small.xkb, standard output stays empty and standard error holds exactly
// four warnings and the summary: two keysyms above U+FFFF and two on levels 5 and 6 that no
// modifier set reaches.
TEST(XkbDriver, FixtureWarningsWordForWord)
{
    TempDir dir;
    const RunResult r = runXkb2zmap(fixtureArgs({}, dir.file("small.zmap")));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Warning: layout 'small', key 17 <AD02>, altgr: keysym 'U0001D400' types U+1D400, "
              "above U+FFFF; left out\n"
              "Warning: layout 'small', key 17 <AD02>, shift+altgr: keysym 'U0001D401' types "
              "U+1D401, above U+FFFF; left out\n"
              "Warning: layout 'small', key 18 <AD03>, level 5: keysym 'udiaeresis' is on a level "
              "that no modifier set reaches; left out\n"
              "Warning: layout 'small', key 18 <AD03>, level 6: keysym 'Udiaeresis' is on a level "
              "that no modifier set reaches; left out\n"
              "\n"
              "Converting layout 'small' produced 4 warning(s).\n"
              "Your generated zmap might not be complete.\n");
    // zmapdump --check must accept the written file even though warnings were printed; its
    // standard error is shown if it does not.
    const RunResult check = testsupport::runProgram(ZMAPDUMP_BINARY, {"--check", dir.file("small.zmap")});
    EXPECT_EQ(check.status, 0) << check.err;
}

TEST(XkbDriver, KeymapFileNamesItselfWithoutALayoutName)
{
    TempDir dir;
    // The same keymap is converted twice, once with the layout name "small" and once without a
    // name, so the second run has to name the layout after the keymap path.
    const RunResult named = runXkb2zmap(fixtureArgs({}, dir.file("named.zmap")));
    const RunResult unnamed =
        runXkb2zmap({"--xkb-root", FixtureDir, "--no-compose", "--keymap", SmallXkb, dir.file("unnamed.zmap")});
    ASSERT_EQ(unnamed.status, 0) << unnamed.err;
    // Both zmaps must be identical byte for byte; only the name inside the messages may differ.
    EXPECT_EQ(readFile(dir.file("unnamed.zmap")), readFile(dir.file("named.zmap")));
    std::string expected = named.err;
    // Each quoted 'small' in the named run's messages becomes the quoted keymap path; the index
    // then moves past the inserted text, the path length plus two quotes, so the search resumes
    // after it and never rescans it.
    for (std::size_t at = 0; (at = expected.find("'small'", at)) != std::string::npos;) {
        expected.replace(at, 7, "'" + SmallXkb + "'");
        at += SmallXkb.size() + 2;
    }
    EXPECT_EQ(unnamed.err, expected);
}

TEST(XkbDriver, VerboseListsTheCountedKeys)
{
    TempDir dir;
    // --verbose adds the keys that are counted but type nothing, such as Super_L, so the count
    // rises from four to seven, and the hint that points to --verbose must not appear.
    const RunResult r = runXkb2zmap(fixtureArgs({"--verbose"}, dir.file("small.zmap")));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("key 125 <LWIN>, plain: keysym 'Super_L' has no Zv key code and no "
                         "character; left out\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("produced 7 warning(s)"), std::string::npos);
    EXPECT_EQ(r.err.find("--verbose lists them"), std::string::npos);
}

TEST(XkbDriver, SilentWhereNothingTypeableIsLost)
{
    KEYCONV_NEED_XKB_DATA();
    // us loses media keys, Super and keys that type nothing: only --verbose
    // tells of them.
    TempDir dir;
    // Without --verbose, standard error for us must be completely empty; the verbose run writes to
    // the same path and must name the mute key.
    const RunResult r = runXkb2zmap({"--no-compose", "us", dir.file("us.zmap")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const RunResult verbose = runXkb2zmap({"--no-compose", "--verbose", "us", dir.file("us.zmap")});
    EXPECT_NE(verbose.err.find("keysym 'XF86AudioMute' has no Zv key code"), std::string::npos)
        << verbose.err;
}

TEST(XkbDriver, HeaderIsTheWriterOfKeyconvOverTheSameRecords)
{
    TempDir dir;
    // The zmap is written first, then the header from the same arguments, so both come from one
    // set of records.
    ASSERT_EQ(runXkb2zmap(fixtureArgs({}, dir.file("small.zmap"))).status, 0);
    const RunResult header = runXkb2zmap(fixtureArgs({"--header"}, dir.file("small.h")));
    ASSERT_EQ(header.status, 0);
    // zmapdump --header writes the zmap's records with the header writer
    // keyconv --header uses.
    const RunResult dumped =
        testsupport::runProgram(ZMAPDUMP_BINARY, {"--header", dir.file("small.zmap")});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(readFile(dir.file("small.h")), dumped.out);
    // rfind with position 0 only matches at index 0, so comparing with 0 tests that the header
    // begins with its include guard.
    EXPECT_EQ(readFile(dir.file("small.h")).rfind("#ifndef ZEVDEVKEYBOARDHANDLER_DEFAULTMAP_H\n", 0), 0u);
}

TEST(XkbDriver, ComposeFromAFile)
{
    TempDir dir;
    // One dead-key rule and one Compose-key rule, written as UTF-8 bytes whose results the checks
    // below expect as U+00E1 and U+00AA.
    const std::string compose = dir.write("Compose", "<dead_acute> <a> : \"\xc3\xa1\"\n"
                                                     "<Multi_key> <1> <a> : \"\xc2\xaa\"\n");
    const std::vector<std::string> args = {"--xkb-root", FixtureDir, "--compose", compose,
                                           "--keymap", SmallXkb, "small", dir.file("out.zmap")};
    ASSERT_EQ(runXkb2zmap(args).status, 0);
    ZKeyboardMap::Zmap zmap;
    ASSERT_TRUE(ZKeyboardMap::loadZmap(readFile(dir.file("out.zmap")), zmap));
    // Exactly two rules, in this order: dead_acute a stored with first 0x27 (the dead key as its
    // character), then Compose 1 a with first '1'.
    ASSERT_EQ(zmap.keycompose.size(), 2u);
    EXPECT_EQ(zmap.keycompose[0].first, 0x27);
    EXPECT_EQ(zmap.keycompose[0].second, 'a');
    EXPECT_EQ(zmap.keycompose[0].result, 0xe1);
    EXPECT_EQ(zmap.keycompose[1].first, '1');
    EXPECT_EQ(zmap.keycompose[1].result, 0xaa);
}

// %L, %S and %H in the includes of a Compose file: the locale directory of
// the command line, never XLOCALEDIR, and no home directory at all.
TEST(XkbDriver, ComposeIncludesFollowTheCommandLineOnly)
{
    TempDir dir;
    const std::string locales = dir.path() + "/locales";
    // Two locale directories with rival Compose files: only the one under --locale-dir gives
    // U+00E1, while the XLOCALEDIR copy would give "Y" and the home file "Z", so one rule with
    // result 0xe1 shows neither was read.
    dir.write("locales/compose.dir", "# file: locale\nC.UTF-8/Compose:  C.UTF-8\n");
    dir.write("locales/C.UTF-8/Compose", "<dead_acute> <a> : \"\xc3\xa1\"\n");
    dir.write("elsewhere/compose.dir", "C.UTF-8/Compose:  C.UTF-8\n");
    dir.write("elsewhere/C.UTF-8/Compose", "<dead_acute> <a> : \"Y\"\n");
    dir.write("home/.XCompose", "<dead_acute> <apostrophe> : \"Z\"\n");
    const std::vector<std::string> environment = {"HOME=" + dir.path() + "/home",
                                                  "XLOCALEDIR=" + dir.path() + "/elsewhere"};
    // Two spellings of one include: %L names the locale's Compose file, %S the locale directory
    // with the path written out and a trailing comment; both must give the same result.
    for (const char *first : {"include \"%L\"", "  include \"%S/C.UTF-8/Compose\" # the same file"}) {
        SCOPED_TRACE(first);
        const std::string user = dir.write("user.compose", std::string(first) + "\ninclude \"%H/.XCompose\"\n");
        const std::string out = dir.file("out.zmap");
        const RunResult r = xkb2zmapWithEnvironment(
            environment, {"--xkb-root", FixtureDir, "--locale-dir", locales, "--compose", user, "--keymap",
                          SmallXkb, "small", out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
                  "Warning: Compose file '" + user
                      + "', line 2: include '%H/.XCompose': %H, the home directory, is not read; left out\n");
        // Five warnings: the layout's own four and the skipped %H include.
        EXPECT_NE(r.err.find("produced 5 warning(s)"), std::string::npos) << r.err;
        ZKeyboardMap::Zmap zmap;
        ASSERT_TRUE(ZKeyboardMap::loadZmap(readFile(out), zmap));
        ASSERT_EQ(zmap.keycompose.size(), 1u);
        EXPECT_EQ(zmap.keycompose[0].first, 0x27);
        EXPECT_EQ(zmap.keycompose[0].second, 'a');
        EXPECT_EQ(zmap.keycompose[0].result, 0xe1);
    }
}

// The locale's Compose file, read when no compose source is named, that
// cannot be read is a warning: the run goes on without compose rules but
// says so, and counts it.
TEST(XkbDriver, UnreadableDefaultComposeFileIsAWarning)
{
    TempDir dir;
    const std::string locales = dir.path() + "/locales";
    dir.write("locales/compose.dir", "C.UTF-8/Compose:  C.UTF-8\n");
    std::filesystem::create_directories(locales + "/C.UTF-8");
    // The Compose path exists, as a symlink to /dev/zero, yet the tool must report it as
    // unreadable, still exit with 0 and print that warning first.
    std::filesystem::create_symlink("/dev/zero", locales + "/C.UTF-8/Compose");
    const std::string out = dir.file("out.zmap");
    const RunResult r = testsupport::runXkb2zmap(
        {"--xkb-root", FixtureDir, "--locale-dir", locales, "--keymap", SmallXkb, "small", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "Warning: Compose file '" + locales
                  + "/C.UTF-8/Compose' could not be read; no compose rules are taken from it\n");
    // The layout's own four, and this one.
    EXPECT_NE(r.err.find("produced 5 warning(s)"), std::string::npos) << r.err;
}

// The default Compose file is read only for a keymap with a dead key or a
// Compose key: a keymap without either does not see its include warning.
TEST(XkbDriver, DefaultComposeFileReadOnlyWhereAKeyStartsASequence)
{
    TempDir dir;
    const std::string locales = dir.path() + "/locales";
    dir.write("locales/compose.dir", "C.UTF-8/Compose:  C.UTF-8\n");
    dir.write("locales/C.UTF-8/Compose", "include \"%H/.XCompose\"\n<dead_acute> <a> : \"\xc3\xa1\"\n");
    // small.xkb is rewritten into a keymap with no dead key and no Compose key: the four dead
    // keysyms become plain letters and Multi_key becomes Escape, each replacement found or the
    // test stops.
    std::string plain = readFile(SmallXkb);
    for (const auto &[from, to] : {std::pair<std::string, std::string>{"dead_acute, dead_grave, dead_caron, dead_horn", "a, A, b, B"},
                                   {"Multi_key", "Escape"}}) {
        const auto at = plain.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        plain.replace(at, from.size(), to);
    }
    // No dead keysym may remain anywhere; otherwise the rewritten keymap could still start a
    // sequence and its case would prove nothing.
    ASSERT_EQ(plain.find("dead_"), std::string::npos);
    const std::string without = dir.write("plain.xkb", plain);
    const std::string warning = "Warning: Compose file '" + locales
                                + "/C.UTF-8/Compose', line 1: include '%H/.XCompose': %H, the home directory, is not read; left out\n";
    // The plain keymap must neither show the %H warning nor gain a rule; small.xkb must show it
    // and gain exactly the dead_acute a rule.
    for (const auto &[keymap, reads] : {std::pair<std::string, bool>{without, false}, {SmallXkb, true}}) {
        SCOPED_TRACE(keymap);
        const RunResult r = runXkb2zmap({"--xkb-root", FixtureDir, "--locale-dir", locales, "--keymap", keymap,
                                         "small", dir.file("out.zmap")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find(warning) != std::string::npos, reads) << r.err;
        ZKeyboardMap::Zmap zmap;
        ASSERT_TRUE(ZKeyboardMap::loadZmap(readFile(dir.file("out.zmap")), zmap));
        EXPECT_EQ(zmap.keycompose.size(), reads ? 1u : 0u);
    }
}

TEST(XkbDriver, ExitStatusesAndMessages)
{
    TempDir dir;
    const std::string out = dir.file("out.zmap");
    // A keymap cut off in its first section, which must fail to compile and give status 4.
    const std::string bad = dir.write("bad.xkb", "xkb_keymap { xkb_keycodes { <A> = 9; ");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err; // the end of standard error
    } cases[] = {
        {{}, 1, "  -h, --help     print this text\n"},
        {{"--xkb-root", dir.file("none"), "us", out}, 2,
         "Could not read the XKB data in '" + dir.file("none") + "'.\n"},
        {{"--xkb-root", FixtureDir, "--keymap", dir.file("none.xkb"), "k", out}, 2,
         "Could not read from '" + dir.file("none.xkb") + "'.\n"},
        {{"--xkb-root", FixtureDir, "--compose", dir.file("none"), "--keymap", SmallXkb, "k", out}, 2,
         "Could not read the Compose file '" + dir.file("none") + "'.\n"},
        {{"--xkb-root", FixtureDir, "--locale", "xx_XX.NOPE", "--keymap", SmallXkb, "k", out}, 2,
         "No Compose file for locale 'xx_XX.NOPE'.\n"},
        {{"--xkb-root", FixtureDir, "--no-compose", "--keymap", SmallXkb, "k", dir.file("no/out")}, 3,
         "Could not write to '" + dir.file("no/out") + "'.\n"},
        {{"--xkb-root", FixtureDir, "--no-compose", "--keymap", bad, "k", out}, 4,
         "Could not compile keymap '" + bad + "'.\n"},
    };
    // As the cases show, status 1 is usage, 2 an input that cannot be read, 3 an output that
    // cannot be written, 4 a keymap that does not compile; only the tail of standard error is
    // compared, standard output must stay empty, and no output file may exist.
    for (const auto &c : cases) {
        const RunResult r = runXkb2zmap(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Checked first so that the substr below never starts past the end of the string.
        ASSERT_GE(r.err.size(), c.err.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fileExists(out)) << "left behind after status " << c.status;
    }
}

TEST(XkbDriver, LibraryMessagesComeThroughTheTool)
{
    TempDir dir;
    const std::string bad = dir.write("bad.xkb", "xkb_keymap { xkb_keycodes { <A> = 9; ");
    const RunResult r = runXkb2zmap({"--xkb-root", FixtureDir, "--no-compose", "--keymap", bad, "k",
                                  dir.file("out.zmap")});
    EXPECT_EQ(r.status, 4);
    // The message must start with the tool's libxkbcommon prefix, and the library's own format
    // must not appear anywhere in standard error.
    EXPECT_EQ(r.err.rfind("libxkbcommon: ", 0), 0u) << r.err;
    // Nothing of the library's own format ("xkbcommon: ERROR: ...").
    EXPECT_EQ(r.err.find("xkbcommon: ERROR"), std::string::npos) << r.err;
}

TEST(XkbDriver, FailedRunKeepsAnExistingOutput)
{
    TempDir dir;
    const std::string out = dir.write("out.zmap", "old bytes");
    const std::string bad = dir.write("bad.xkb", "xkb_keymap {");
    // A compile failure must leave the file that existed before the run with its old bytes.
    EXPECT_EQ(runXkb2zmap({"--xkb-root", FixtureDir, "--no-compose", "--keymap", bad, "k", out}).status, 4);
    EXPECT_EQ(readFile(out), "old bytes");
}

// The output rules are keyconv's: a name that reaches one of the process's
// own descriptors is written through it, here appended to a log.
TEST(XkbDriver, StandardOutputAppendedToAFile)
{
    TempDir dir;
    ASSERT_EQ(runXkb2zmap(fixtureArgs({}, dir.file("small.zmap"))).status, 0);
    // The shell writes "log" into log.txt, then execs the tool ($0 is the binary, $@ the rest)
    // with standard output appended to that file; the tool is told to write /dev/stdout.
    std::vector<std::string> args = {"-c", "echo log > log.txt; exec \"$0\" \"$@\" >> log.txt",
                                     XKB2ZMAP_BINARY};
    const std::vector<std::string> run = fixtureArgs({}, "/dev/stdout");
    args.insert(args.end(), run.begin(), run.end());
    // Runs in the temporary directory, so the relative log.txt is created there.
    const RunResult r = testsupport::runProgram("/bin/sh", args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The zmap must follow the log line rather than replace it, with the same bytes as a run that
    // writes a file directly.
    EXPECT_EQ(readFile(dir.file("log.txt")), "log\n" + readFile(dir.file("small.zmap")));
}

TEST(XkbDriver, HelpAndVersionOnStandardOutput)
{
    const RunResult help = runXkb2zmap({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: xkb2zmap ", 0), 0u);
    EXPECT_EQ(help.err, "");
    const RunResult version = runXkb2zmap({"--version"});
    EXPECT_EQ(version.status, 0);
    // The expected version comes from KEYCONV_VERSION at build time, so the check holds for any
    // version.
    EXPECT_EQ(version.out, "xkb2zmap (keyconv) " KEYCONV_VERSION "\n");
}

TEST(XkbDriverWithXkbData, UnknownNamesAreNamedAndRejected)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    const std::string out = dir.file("out.zmap");
    // Three unknown names in one run are each reported, in the order variant, model, option, while
    // the valid compose:ralt passes without a message and no output file is left.
    RunResult r = runXkb2zmap({"--model", "pc1O5", "--variant", "bogus", "--options",
                            "ctrl:nocap,compose:ralt", "us", out});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "xkb2zmap: unknown variant 'bogus' of layout 'us'\n"
                     "xkb2zmap: unknown model 'pc1O5'\n"
                     "xkb2zmap: unknown option 'ctrl:nocap'\n");
    EXPECT_FALSE(fileExists(out));
    // A comma list names two layouts; the tool refuses it and prints one command per layout.
    r = runXkb2zmap({"us,de", out});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "xkb2zmap: 'us,de' names 2 layouts, and a zmap holds one; convert each on its own:\n"
                     "  xkb2zmap us us.zmap\n"
                     "  xkb2zmap de de.zmap\n");
    // Layouts the registry marks as exotic are accepted.
    r = runXkb2zmap({"--no-compose", "apl", out});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(XkbDriverWithXkbData, ListsLayoutsModelsAndOptions)
{
    KEYCONV_NEED_XKB_DATA();
    // Each case gives one row that must appear as a whole line, and the tab count every line must
    // have: layout lines have three tab-separated fields, model and option lines two.
    const struct {
        std::vector<std::string> args;
        std::string row;   // one line of the listing
        std::size_t tabs;  // in every line
    } cases[] = {
        {{"--list"}, "us\t\tEnglish (US)", 2},
        {{"--list", "layouts"}, "de\tnodeadkeys\tGerman (no dead keys)", 2},
        {{"--list=layouts"}, "ch\tfr\tFrench (Switzerland)", 2},
        {{"--list", "models"}, "pc105\tGeneric 105-key PC", 1},
        {{"--list=options"}, "grp:alt_shift_toggle\tAlt+Shift", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult r = runXkb2zmap(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Prepending a newline lets the first line match the "\n row \n" search as well.
        EXPECT_NE(("\n" + r.out).find("\n" + c.row + "\n"), std::string::npos);
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.back(), '\n');
        std::size_t lines = 0;
        // Lines are counted newline by newline; because the output is checked to end with '\n',
        // find never returns npos before start reaches the size, and more than 20 lines are
        // required.
        for (std::size_t start = 0; start < r.out.size(); ++lines) {
            const std::size_t end = r.out.find('\n', start);
            const std::string line = r.out.substr(start, end - start);
            EXPECT_EQ(std::size_t(std::count(line.begin(), line.end(), '\t')), c.tabs) << line;
            start = end + 1;
        }
        EXPECT_GT(lines, 20u);
    }
    // The default listing is the layouts'.
    EXPECT_EQ(runXkb2zmap({"--list"}).out, runXkb2zmap({"--list", "layouts"}).out);
}

TEST(XkbDriverWithXkbData, LayoutAndVariantWrittenTogether)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    // The layout and variant written as one word must give the same messages and the same bytes as
    // --variant given on its own.
    const RunResult together = runXkb2zmap({"ch(fr)", dir.file("together.zmap")});
    const RunResult apart = runXkb2zmap({"--variant", "fr", "ch", dir.file("apart.zmap")});
    ASSERT_EQ(together.status, 0) << together.err;
    ASSERT_EQ(apart.status, 0) << apart.err;
    EXPECT_EQ(together.err, apart.err);
    EXPECT_EQ(readFile(dir.file("together.zmap")), readFile(dir.file("apart.zmap")));
    const RunResult unknown = runXkb2zmap({"us(bogus)", dir.file("out.zmap")});
    EXPECT_EQ(unknown.status, 4);
    EXPECT_EQ(unknown.err, "xkb2zmap: unknown variant 'bogus' of layout 'us'\n");
}

TEST(XkbDriverWithXkbData, NoEnvironmentOrHomeDirectoryChangesTheResult)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    const std::string home = dir.path() + "/home";
    // A per-user layout that includes itself, which would overflow the
    // stack of libxkbcommon 1.5 if it were read, and a per-user Compose file.
    dir.write("home/.config/xkb/symbols/us", "xkb_symbols \"basic\" { include \"us(basic)\" };\n");
    dir.write("home/.config/xkb/rules/evdev", "! model = keycodes\n  * = evdev\n");
    dir.write("home/.XCompose", "<dead_acute> <e> : \"X\"\n<Multi_key> <e> <e> : \"Y\"\n");
    dir.write("xcompose", "<dead_acute> <e> : \"Z\"\n");
    // Each entry sets the home, the config directory, the rules, model, layout, variant, options,
    // XKB root, Compose file, log settings or locale differently from the clean run.
    const std::vector<std::string> hostile = {
        "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XKB_DEFAULT_RULES=base",
        "XKB_DEFAULT_MODEL=pc104", "XKB_DEFAULT_LAYOUT=de", "XKB_DEFAULT_VARIANT=neo",
        "XKB_DEFAULT_OPTIONS=compose:ralt", "XKB_CONFIG_ROOT=" + home + "/.config/xkb",
        "XCOMPOSEFILE=" + dir.file("xcompose"), "XKB_LOG_LEVEL=debug", "XKB_LOG_VERBOSITY=10",
        "LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"};
    // The clean run gets only a home directory that does not exist.
    const std::vector<std::string> clean = {"HOME=" + dir.path() + "/nowhere"};
    for (const char *layout : {"us", "fr"}) {
        const RunResult a = xkb2zmapWithEnvironment(clean, {layout, dir.file("clean.zmap")});
        const RunResult b = xkb2zmapWithEnvironment(hostile, {layout, dir.file("hostile.zmap")});
        ASSERT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(b.status, 0) << b.err;
        // Standard error must match as well as the bytes, so even the debug log settings may not
        // add messages.
        EXPECT_EQ(b.err, a.err);
        EXPECT_EQ(readFile(dir.file("hostile.zmap")), readFile(dir.file("clean.zmap"))) << layout;
    }
}

} // namespace
