// SPDX-License-Identifier: MIT
// xkb2zmap --system: the keyboard configuration read as the shell assigns
// its values (never run), the first of several layouts converted and the
// others named, and every fault a message that names the file and line.
#include <gtest/gtest.h>

#include "commandline.h"
#include "keyboardfile.h"
#include "support/run.h"
#include "support/xkb_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::runXkb2zmap;
using testsupport::TempDir;

namespace {

// Every fixture path is this prefix plus a bare file name, so the prefix keeps its trailing slash.
const std::string Fixtures = std::string(KEYCONV_TEST_DATA) + "/keyboard/";

// Each case gives the text the parser sees and the four values it should settle on; a setting the
// text never assigns stays empty, and even empty text parses to settings rather than an error.
TEST(XkbSystem, ReadsAssignmentsAsTheShellWould)
{
    // The text may come from a fixture file or be written inline; inline cases pin one shell rule
    // each, such as a backslash outside quotes dropping out, so d\e gives de.
    const struct {
        std::string text;
        std::string model, layout, variant, options;
    } cases[] = {
        {readFile(Fixtures + "one-layout"), "pc105", "de", "", ""},
        {readFile(Fixtures + "several-layouts"), "pc105", "us,ru,de", ",phonetic,",
         "grp:alt_shift_toggle,grp_led:scroll"},
        {readFile(Fixtures + "quotes-and-comments"), "pc105", "ch", "fr", "compose:ralt"},
        {"XKBLAYOUT=de\nXKBLAYOUT=fr\n", "", "fr", "", ""},           // the last one holds
        {"XKBLAYOUT=\"a\\\"b\\\\c\\$\"", "", "a\"b\\c$", "", ""},   // escapes in double quotes
        {"XKBLAYOUT='a\\b'\r", "", "a\\b\r", "", ""},                // single quotes keep all
        {"XKBLAYOUT=d\\e", "", "de", "", ""},
        {"export XKBLAYOUT=de XKBVARIANT=neo", "", "de", "neo", ""},
        {"A=$(run) ; XKBLAYOUT=de\nif true; then echo; fi\n", "", "de", "", ""}, // other lines unread
        {"\"XKBLAYOUT\"=de\n", "", "", "", ""},                      // a command, not an assignment
        {"", "", "", "", ""},
    };
    for (const auto &c : cases) {
        // The loop asserts on settings before reading any field, so a refusal shows the parser's
        // own error next to the text.
        const auto parsed = xkb2zmap::parseKeyboardFile(c.text);
        ASSERT_TRUE(parsed.settings) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.settings->model.text, c.model) << c.text;
        EXPECT_EQ(parsed.settings->layout.text, c.layout) << c.text;
        EXPECT_EQ(parsed.settings->variant.text, c.variant) << c.text;
        EXPECT_EQ(parsed.settings->options.text, c.options) << c.text;
    }
    // Lines count continuations and quoted line ends.
    const auto parsed = xkb2zmap::parseKeyboardFile(readFile(Fixtures + "quotes-and-comments"));
    // Each setting carries the line its assignment begins on in the fixture, and two settings may
    // share a line, as layout and variant do here.
    EXPECT_EQ(parsed.settings->model.line, 2u);
    EXPECT_EQ(parsed.settings->layout.line, 3u);
    EXPECT_EQ(parsed.settings->variant.line, 3u);
    EXPECT_EQ(parsed.settings->options.line, 6u);
}

// What only a running shell could tell is refused, with the line; nothing
// the file holds is run.
TEST(XkbSystem, RefusesWhatNeedsAShell)
{
    // line is where the fault sits; error is only the start of the message the parser must give.
    const struct {
        std::string text;
        std::size_t line;
        std::string error;
    } cases[] = {
        {"\nXKBLAYOUT=\"de\n\n", 2, "the quote \" is not closed"},
        {"XKBLAYOUT='de", 1, "the quote ' is not closed"},
        {"XKBLAYOUT=$(cat /etc/layout)", 1, "XKBLAYOUT needs a shell to work out its value"},
        {"X=1\nXKBOPTIONS=\"${OPTS}\"", 2, "XKBOPTIONS needs a shell"},
        {"XKBLAYOUT=`echo de`", 1, "XKBLAYOUT needs a shell"},
        {"XKBLAYOUT=de setupcon", 1, "not a plain assignment"},
        {"XKBLAYOUT=de|x", 1, "not a plain assignment"},
    };
    for (const auto &c : cases) {
        const auto parsed = xkb2zmap::parseKeyboardFile(c.text);
        EXPECT_FALSE(parsed.settings) << c.text;
        EXPECT_EQ(parsed.line, c.line) << c.text;
        // rfind with position 0 matches only at the start, so it passes when the message begins
        // with the expected words and goes on with more, as "XKBOPTIONS needs a shell" does.
        EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << c.text << ": " << parsed.error;
    }
}

TEST(XkbSystem, CommandLine)
{
    // Without --keyboard-file, --system reads /etc/default/keyboard; the second call gives the
    // path in the --opt=value form and keeps other flags such as --header.
    auto parsed = xkb2zmap::parseCommandLine({"xkb2zmap", "--system", "out.zmap"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->keyboard_file, "/etc/default/keyboard");
    EXPECT_EQ(parsed.options->output, "out.zmap");
    parsed = xkb2zmap::parseCommandLine({"xkb2zmap", "--header", "--keyboard-file=k", "--system", "o.h"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->keyboard_file, "k");
    EXPECT_TRUE(parsed.options->header);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--system", "de", "out.zmap"}, {"--system", "--model", "pc104", "o"},
          {"--system", "--variant", "fr", "o"}, {"--system", "--options", "compose:ralt", "o"},
          {"--system", "--keymap", "k.xkb", "o"}, {"--system", "--all", "dir"}, {"--system", "--list"},
          {"--system"}}) {
        // parseCommandLine takes the program name first, so each set of arguments is prefixed with
        // it before parsing.
        std::vector<std::string> all = {"xkb2zmap"};
        all.insert(all.end(), args.begin(), args.end());
        // --system refuses a layout, model, variant, options or keymap of its own, --all and
        // --list, and a missing output.
        EXPECT_FALSE(xkb2zmap::parseCommandLine(all).options) << args[1];
    }
}

// Each fixture converts to the very zmap, with the same warnings, that the
// same names on the command line give.
TEST(XkbSystemWithXkbData, SameZmapAsTheCommandLine)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    const struct {
        std::string file;
        std::vector<std::string> same;
    } cases[] = {
        {"one-layout", {"de"}},
        {"options", {"--model", "pc104", "--options", "compose:ralt,terminate:ctrl_alt_bksp", "fr"}},
        {"variant", {"ch(fr)"}},
        {"quotes-and-comments", {"--options", "compose:ralt", "ch(fr)"}},
    };
    // Both runs pass --no-compose, so the two zmaps differ only in where the names came from.
    for (const auto &c : cases) {
        const RunResult system =
            runXkb2zmap({"--no-compose", "--system", "--keyboard-file", Fixtures + c.file, dir.file("system.zmap")});
        EXPECT_EQ(system.status, 0) << c.file << ": " << system.err;
        std::vector<std::string> args = {"--no-compose"};
        args.insert(args.end(), c.same.begin(), c.same.end());
        args.push_back(dir.file("given.zmap"));
        const RunResult given = runXkb2zmap(args);
        ASSERT_EQ(given.status, 0) << c.file;
        // Warnings are compared as text, so the file route must print the same messages as the
        // command line, not just give the same bytes.
        EXPECT_EQ(system.err, given.err) << c.file;
        EXPECT_EQ(readFile(dir.file("system.zmap")), readFile(dir.file("given.zmap"))) << c.file;
    }
}

TEST(XkbSystemWithXkbData, FirstOfSeveralLayoutsAndHowToConvertTheOthers)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    const std::string file = Fixtures + "several-layouts";
    // Here --keyboard-file is given without --system, and the run still reads the file and
    // converts its first layout.
    const RunResult r = runXkb2zmap({"--no-compose", "--keyboard-file", file, dir.file("us.zmap")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "xkb2zmap: '" + file + "', line 6: 3 layouts, and a zmap holds one: converting the "
                     "first, 'us'. The others, each on its own:\n"
                     "  xkb2zmap --options grp:alt_shift_toggle,grp_led:scroll 'ru(phonetic)' ru-phonetic.zmap\n"
                     "  xkb2zmap --options grp:alt_shift_toggle,grp_led:scroll de de.zmap\n");
    // The command-line run passes the same options, since the file's options also shape the first
    // layout's zmap.
    ASSERT_EQ(runXkb2zmap({"--no-compose", "--options", "grp:alt_shift_toggle,grp_led:scroll", "us",
                           dir.file("given.zmap")})
                  .status,
              0);
    EXPECT_EQ(readFile(dir.file("us.zmap")), readFile(dir.file("given.zmap")));
}

// A file that is missing, names no layout, or names what the registry does
// not know: the status of xkb2zmap(1)'s table, the file and line named,
// no output left.
TEST(XkbSystemWithXkbData, FaultsNameTheFileAndLine)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    const std::string out = dir.file("out.zmap");
    const struct {
        // An empty text means the file is never written; this works only because that case comes
        // first, before any later case has written the file.
        std::string text; // empty: no file
        int status;
        std::string err; // after "xkb2zmap: 'FILE'"
    } cases[] = {
        {"", 2, ""},
        {"XKBMODEL=pc105\n", 4, ": no XKBLAYOUT: the file names no layout\n"},
        {"XKBLAYOUT=\"\"\n", 4, ", line 1: XKBLAYOUT is empty: the file names no layout\n"},
        {"# c\nXKBLAYOUT=\"xx\"\n", 4, ", line 2: unknown layout 'xx'\n"},
        {"XKBLAYOUT=us\nXKBVARIANT=bogus\n", 4, ", line 2: unknown variant 'bogus' of layout 'us'\n"},
        {"XKBMODEL=pc1O5\nXKBLAYOUT=us\nXKBOPTIONS=ctrl:nocap\n", 4,
         ", line 1: unknown model 'pc1O5'\nxkb2zmap: 'FILE', line 3: unknown option 'ctrl:nocap'\n"},
        {"XKBLAYOUT=../../../tmp/x\n", 4, ", line 1: unknown layout '../../../tmp/x'\n"},
        {"XKBLAYOUT='de\n", 4, ", line 1: the quote ' is not closed\n"},
    };
    for (const auto &c : cases) {
        // All cases share one path, and each write replaces the previous text.
        const std::string file = dir.file("keyboard");
        if (!c.text.empty())
            dir.write("keyboard", c.text);
        const RunResult r = runXkb2zmap({"--no-compose", "--keyboard-file", file, out});
        EXPECT_EQ(r.status, c.status) << c.text << r.err;
        // A missing file gives its own message without the leading program name; every other fault
        // starts with the program name and the quoted path, then the case's text.
        std::string expected = c.text.empty()
                                   ? "Could not read the keyboard configuration '" + file
                                         + "': No such file or directory.\n"
                                   : "xkb2zmap: '" + file + "'" + c.err;
        // Only the first 'FILE' is replaced, which is enough because only the model-and-option
        // case holds one, in its second message.
        if (const std::size_t at = expected.find("'FILE'"); at != std::string::npos)
            expected.replace(at, 6, "'" + file + "'");
        EXPECT_EQ(r.err, expected) << c.text;
        // No case may leave an output file behind, whatever status it ends with.
        EXPECT_FALSE(fileExists(out)) << c.text;
    }
}

} // namespace
