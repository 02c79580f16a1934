// SPDX-License-Identifier: MIT
// "include" lines: the name's extension, the search path, the nested read
// with its own state, and the guard against cycles and deep nesting.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "keyboardmap.h"
#include "support/reader_harness.h"

namespace {

using readertest::Reader;
using readertest::warningLine;
using testsupport::TempDir;

namespace fs = std::filesystem;

const char *const NoArgs = "keymaps with more than one argument";

// The warning lines of a run's standard error.
std::vector<std::string> warningLines(const std::string &err)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < err.size()) {
        std::size_t nl = err.find('\n', pos);
        if (nl == std::string::npos)
            nl = err.size();
        const std::string line = err.substr(pos, nl - pos);
        if (line.rfind("Warning: ", 0) == 0)
            lines.push_back(line);
        pos = nl + 1;
    }
    return lines;
}

// ---- the extension rule ----

struct NameCase {
    std::string include; // the include line's argument as written
    std::string opened;  // the file it reads
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << "include " << c.include; }

class IncludeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(IncludeNameTest, AppendsIncUnlessKmapOrInc)
{
    TempDir dir;
    // Every candidate file exists and names itself through its one warning.
    for (const char *f : {"foo.inc", "foo.kmap", "foo.kmap.inc", "foo.inc.inc", "foo.KMAP.inc",
                          "foo.INC.inc", "foo.map.inc", "foo", "foo.kmapx.inc", "some file.inc"})
        dir.write(f, std::string("keymaps\n"));
    const std::string main = dir.write("main.kmap", "keycode 2 = a b\ninclude " +
                                                        GetParam().include + "\n");
    Reader r;
    r.read(main);
    EXPECT_EQ(r.warnings(), std::vector<std::string>{warningLine(
                                dir.path() + "/" + GetParam().opened, 1, NoArgs)});
}

INSTANTIATE_TEST_SUITE_P(Names, IncludeNameTest,
                         ::testing::Values(NameCase{"foo", "foo.inc"},
                                           NameCase{"foo.inc", "foo.inc"},
                                           NameCase{"foo.kmap", "foo.kmap"},
                                           NameCase{"\"foo\"", "foo.inc"},
                                           NameCase{"foo.KMAP", "foo.KMAP.inc"},
                                           NameCase{"foo.INC", "foo.INC.inc"},
                                           NameCase{"foo.map", "foo.map.inc"},
                                           NameCase{"foo.kmapx", "foo.kmapx.inc"},
                                           NameCase{"\"some file\"", "some file.inc"}));

// ---- the search path, which depends on the working directory ----

struct SearchCase {
    const char *what;
    std::vector<std::string> files; // below the tree; each holds "keymaps"
    std::string cwd;                // below the tree
    std::string arg;                // "@" stands for the tree's absolute path
    std::vector<std::string> warnings; // lines, "@" as above
};

void PrintTo(const SearchCase &c, std::ostream *os) { *os << c.what; }

std::string expand(std::string s, const std::string &root)
{
    for (std::size_t at; (at = s.find('@')) != std::string::npos;)
        s.replace(at, 1, root);
    return s;
}

class IncludeSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(IncludeSearchTest, FindsTheFirstCandidate)
{
    const SearchCase &c = GetParam();
    TempDir dir;
    const std::string root = fs::canonical(dir.path()).string();
    for (const auto &f : c.files) {
        if (f.back() == '/')
            fs::create_directories(root + "/" + f);
        else
            dir.write(f, f.rfind(".kmap") != std::string::npos
                             ? "keycode 2 = a b\ninclude x\n"
                             : "keymaps\n");
    }
    fs::create_directories(root + "/" + c.cwd);
    const auto run = testsupport::runKeyconv({expand(c.arg, root), root + "/out.zmap"},
                                             root + "/" + c.cwd);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected;
    for (const auto &w : c.warnings)
        expected.push_back(expand(w, root));
    EXPECT_EQ(warningLines(run.err), expected);
}

std::string found(const std::string &path)
{
    return "Warning: keymap file '" + path + "', line 1: " + NoArgs;
}

INSTANTIATE_TEST_SUITE_P(
    Places, IncludeSearchTest,
    ::testing::Values(
        SearchCase{"own directory first",
                   {"l/de.kmap", "l/x.inc", "include/x.inc", "w/x.inc"}, "w", "../l/de.kmap",
                   {found("../l/x.inc")}},
        SearchCase{"then include beside it",
                   {"l/de.kmap", "include/x.inc", "w/x.inc"}, "w", "../l/de.kmap",
                   {found("../include/x.inc")}},
        SearchCase{"then the working directory, absolute",
                   {"l/de.kmap", "include/", "w/x.inc"}, "w", "../l/de.kmap",
                   {found("@/w/x.inc")}},
        SearchCase{"file in the working directory",
                   {"l/de.kmap", "l/x.inc"}, "l", "de.kmap", {found("./x.inc")}},
        SearchCase{"file in the working directory, include beside it",
                   {"l/de.kmap", "include/x.inc"}, "l", "de.kmap", {found("../include/x.inc")}},
        SearchCase{"found in the own directory that is also the working one, read once",
                   {"l/de.kmap", "l/x.inc"}, "l", "./de.kmap", {found("./x.inc")}},
        SearchCase{"relative directory below the working one",
                   {"l/de.kmap", "include/x.inc"}, "", "l/de.kmap", {found("./include/x.inc")}},
        SearchCase{"parent worked out on the normalised name",
                   {"a/b/de.kmap", "a/include/x.inc", "a/b/include/x.inc"}, "",
                   "a//b/./../b/de.kmap", {found("a/include/x.inc")}},
        SearchCase{"parent of ..",
                   {"a/b/de.kmap", "a/include/x.inc"}, "a/b/c", "../de.kmap",
                   {found("../../include/x.inc")}},
        SearchCase{"absolute file name",
                   {"a/b/de.kmap", "a/include/x.inc"}, "", "@/a/b/de.kmap",
                   {found("@/a/include/x.inc")}},
        SearchCase{"include is a plain file, not a directory",
                   {"l/de.kmap", "include", "w/x.inc"}, "w", "../l/de.kmap",
                   {found("@/w/x.inc")}},
        SearchCase{"a directory named like the include does not stop the search",
                   {"l/de.kmap", "l/x.inc/", "include/x.inc"}, "w", "../l/de.kmap",
                   {found("../include/x.inc")}},
        SearchCase{"nowhere",
                   {"l/de.kmap", "include/y.inc", "l/x"}, "w", "../l/de.kmap",
                   {"Warning: keymap file '../l/de.kmap', line 2: could not locate keymap "
                    "include"}}));

// An absolute include name is its own candidate.
TEST(IncludeSearch, AbsoluteNameIsItsOwnCandidate)
{
    TempDir dir;
    const std::string target = dir.write("elsewhere/abs.inc", "\nkeymaps\n");
    const std::string main = dir.write("l/main.kmap", "keycode 2 = a b\ninclude " + target + "\n");
    Reader r;
    r.read(main);
    EXPECT_EQ(r.warnings(), std::vector<std::string>{warningLine(target, 2, NoArgs)});
}

// ---- the nested read ----

TEST(IncludeRead, WarningsNameTheIncludedFileAndItsLines)
{
    TempDir dir;
    const std::string main = dir.write("main.kmap", "# first\n\ninclude part\nkeymaps\n");
    dir.write("part.inc", "compose 'a' 'b' to 'c'\n\nkeymaps\n");
    Reader r;
    EXPECT_FALSE(r.read(main));
    EXPECT_EQ(r.warnings(),
              (std::vector<std::string>{
                  warningLine(dir.path() + "/part.inc", 3, NoArgs),
                  warningLine(main, 3, "could not parse keymap include"),
                  warningLine(main, 4, NoArgs),
              }));
    EXPECT_EQ(r.warningCount(), 3);
    // What the include added stays, though it defined no key.
    ASSERT_EQ(r.keycompose().size(), 1u);
    EXPECT_EQ(r.keycompose()[0].result, 0x63);
}

TEST(IncludeRead, IncludeAfterKeysParsesAndTableIsSorted)
{
    TempDir dir;
    const std::string main =
        dir.write("main.kmap", "keycode 40 = a b\ninclude part\nkeycode 20 = a b\n");
    dir.write("part.inc", "keycode 30 = a b\nkeycode 10 = a b\n");
    Reader r;
    EXPECT_TRUE(r.read(main));
    EXPECT_TRUE(r.warnings().empty());
    EXPECT_EQ(r.keycodes(), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(r.setsOf(10), (std::vector<int>{0, 1}));
}

// Columns and character set belong to one file: an include starts from the
// defaults, and what it changes does not come back.
TEST(IncludeRead, StateDoesNotLeakEitherWay)
{
    TempDir dir;
    const std::string main = dir.write("main.kmap",
                                       "keymaps 1-2\n"
                                       "charset iso-8859-15\n"
                                       "include part\n"
                                       "keycode 3 = a b\n"
                                       "compose 'a' 164 to 'b'\n");
    dir.write("part.inc",
              "keycode 2 = a b\n"
              "compose 'a' 164 to 'b'\n"
              "keymaps 5\n"
              "charset utf-8\n");
    Reader r;
    r.read(main);
    EXPECT_TRUE(r.warnings().empty());
    EXPECT_EQ(r.setsOf(2), (std::vector<int>{0, 1}));
    EXPECT_EQ(r.setsOf(3), (std::vector<int>{1, 2}));
    ASSERT_EQ(r.keycompose().size(), 2u);
    EXPECT_EQ(r.keycompose()[0].second, 0x00a4); // the include reads Latin-1
    EXPECT_EQ(r.keycompose()[1].second, 0x20ac); // the includer keeps its own
}

TEST(IncludeRead, SameIncludeTwiceIsReadTwice)
{
    TempDir dir;
    const std::string main =
        dir.write("main.kmap", "keycode 2 = a b\ninclude part\ninclude part.inc\n");
    dir.write("part.inc", "keymaps\ncompose 'a' 'b' to 'c'\n");
    Reader r;
    r.read(main);
    r.read(main); // and a file given twice on the command line is read twice
    const std::string part = warningLine(dir.path() + "/part.inc", 1, NoArgs);
    EXPECT_EQ(r.warnings(), (std::vector<std::string>{part, part, part, part}));
    EXPECT_EQ(r.keycompose().size(), 4u);
}

// ---- cycles and depth ----

const char *const Cycle = "keymap include is already being read";
const char *const TooDeep = "keymap includes nested too deeply";

struct CycleCase {
    const char *what;
    std::map<std::string, std::string> files; // the first read is "a.kmap"
    std::vector<std::pair<std::string, int>> where; // file and line of each warning
    std::vector<int> keys;
};

void PrintTo(const CycleCase &c, std::ostream *os) { *os << c.what; }

class IncludeCycleTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(IncludeCycleTest, SkipsTheIncludeWithOneWarning)
{
    const CycleCase &c = GetParam();
    TempDir dir;
    for (const auto &[name, text] : c.files)
        dir.write(name, text);
    fs::create_symlink(dir.file("a.kmap"), dir.file("link.kmap"));
    Reader r;
    EXPECT_TRUE(r.read(dir.file("a.kmap")));
    std::vector<std::string> expected;
    for (const auto &[file, line] : c.where)
        expected.push_back(warningLine(dir.file(file), line, Cycle));
    EXPECT_EQ(r.warnings(), expected);
    EXPECT_EQ(r.keycodes(), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, IncludeCycleTest,
    ::testing::Values(
        CycleCase{"a file includes itself",
                  {{"a.kmap", "keycode 2 = a b\ninclude a.kmap\nkeycode 3 = a\n"}},
                  {{"a.kmap", 2}},
                  {2, 3}},
        CycleCase{"two files include each other",
                  {{"a.kmap", "keycode 2 = a b\ninclude b.kmap\n"},
                   {"b.kmap", "\ninclude a.kmap\nkeycode 4 = a b\n"}},
                  {{"b.kmap", 2}},
                  {2, 4}},
        CycleCase{"through a longer chain, back to the middle",
                  {{"a.kmap", "keycode 2 = a b\ninclude b.kmap\n"},
                   {"b.kmap", "include c.kmap\n"},
                   {"c.kmap", "include b.kmap\ninclude a.kmap\n"}},
                  {{"c.kmap", 1}, {"c.kmap", 2}},
                  {2}},
        CycleCase{"under another name",
                  {{"a.kmap", "keycode 2 = a b\ninclude link.kmap\ninclude sub/../a.kmap\n"},
                   {"sub/keep", ""}},
                  {{"a.kmap", 2}, {"a.kmap", 3}},
                  {2}},
        CycleCase{"the same file beside itself on the chain is no cycle",
                  {{"a.kmap", "keycode 2 = a b\ninclude b.kmap\ninclude b.kmap\n"},
                   {"b.kmap", "include c.kmap\ninclude c.kmap\n"},
                   {"c.kmap", "keycode 5 = a b\n"}},
                  {},
                  {2, 5}}));

// A chain of files, each including the next: "f<i>.kmap" defines key i + 1;
// the file at level 64 includes `last` instead of f65.kmap.
void writeChain(const TempDir &dir, int files, const std::string &last)
{
    for (int i = 0; i < files; ++i) {
        std::string text = "keycode " + std::to_string(i + 1) + " = a b\n";
        if (i == 64)
            text += "include " + last + "\n";
        else if (i + 1 < files)
            text += "include f" + std::to_string(i + 1) + ".kmap\n";
        dir.write("f" + std::to_string(i) + ".kmap", text);
    }
}

struct DepthCase {
    const char *what;
    std::string last;    // what the level-64 file includes
    std::string message; // its warning
};

void PrintTo(const DepthCase &c, std::ostream *os) { *os << c.what; }

class IncludeDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(IncludeDepthTest, ReadsSixtyFourLevels)
{
    TempDir dir;
    writeChain(dir, 67, GetParam().last);
    Reader r;
    EXPECT_TRUE(r.read(dir.file("f0.kmap")));
    EXPECT_EQ(r.warnings(), std::vector<std::string>{
                                warningLine(dir.file("f64.kmap"), 2, GetParam().message)});
    // Levels 0 to 64 were read, none below.
    for (uint16_t key = 1; key <= 67; ++key)
        EXPECT_EQ(r.find(key, 0) != nullptr, key <= 65) << "key " << key;
}

INSTANTIATE_TEST_SUITE_P(
    Depth, IncludeDepthTest,
    ::testing::Values(DepthCase{"one level too deep", "f65.kmap", TooDeep},
                      DepthCase{"a missing file is still not found", "nowhere.kmap",
                                "could not locate keymap include"},
                      DepthCase{"a cycle is told before the depth", "f3.kmap", Cycle}));

// ---- the budget of included files ----

const char *const TooMany = "too many keymap includes";

// A tree of files, each including the next one twice, is read file after
// file (depth first) until 4096 included files have been read in the run.
struct BudgetCase {
    const char *what;
    int files;  // f0.kmap .. f<files-1>.kmap; the last one defines a key
    int inputs; // how often f0.kmap is read as a command-line input
    std::size_t reads; // files read, inputs included: each adds one compose rule
    std::vector<std::pair<int, int>> where; // file and line of each warning
};

void PrintTo(const BudgetCase &c, std::ostream *os) { *os << c.what; }

class IncludeBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(IncludeBudgetTest, ReadsAtMost4096IncludedFilesPerRun)
{
    static_assert(keyconv::MaxIncludeFiles == 4096, "the cases below count on 4096");
    const BudgetCase &c = GetParam();
    TempDir dir;
    for (int i = 0; i < c.files; ++i) {
        const std::string next = "include \"f" + std::to_string(i + 1) + ".kmap\"\n";
        dir.write("f" + std::to_string(i) + ".kmap",
                  (i + 1 < c.files ? next + next : "keycode 30 = a\n") + "compose 'a' 'b' to 'c'\n");
    }
    Reader r;
    for (int i = 0; i < c.inputs; ++i)
        EXPECT_TRUE(r.read(dir.file("f0.kmap")));
    std::vector<std::string> expected;
    for (const auto &[file, line] : c.where)
        expected.push_back(warningLine(dir.file("f" + std::to_string(file) + ".kmap"), line, TooMany));
    EXPECT_EQ(r.warnings(), expected);
    EXPECT_EQ(r.warningCount(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(r.keycompose().size(), c.reads);
    EXPECT_EQ(r.keycodes(), std::vector<int>{30});
}

INSTANTIATE_TEST_SUITE_P(
    Budget, IncludeBudgetTest,
    ::testing::Values(
        // 2 + 4 + ... + 2048 = 4094 included files.
        BudgetCase{"a tree just under the budget is read whole", 12, 1, 1 + 4094, {}},
        // The first f1 subtree takes 4095 reads, the second f1 is the 4096th:
        // both of its include lines are skipped.
        BudgetCase{"one level more stops in the second half", 13, 1, 1 + 4096, {{1, 1}, {1, 2}}},
        // The budget is the run's: a second input has two includes left.
        BudgetCase{"the budget counts every input of the run", 12, 2, 1 + 4094 + 3,
                   {{2, 1}, {2, 2}, {1, 2}, {0, 2}}}));

// ---- real layout trees ----

// A layout in a tree like the console keymaps (a layout folder beside an
// "include" folder) finds its parts from any working directory, and the map
// comes out the same every time.
TEST(IncludeTree, FindsIncludesFromAnyWorkingDirectory)
{
    const fs::path keymaps =
        fs::canonical(fs::path(KEYCONV_TEST_DATA) / "reader" / "debian-like" / "keymaps");
    const fs::path layout = keymaps / "i386" / "qwertz" / "xx.kmap";
    TempDir out;
    std::string first;
    int n = 0;
    for (const fs::path &cwd : {keymaps, keymaps / "i386", keymaps / "i386" / "qwertz",
                                keymaps / "i386" / "include", keymaps / "include",
                                fs::path("/"), fs::path(out.path())}) {
        for (const std::string &arg :
             {layout.string(), fs::relative(layout, cwd).string()}) {
            SCOPED_TRACE("in " + cwd.string() + ": " + arg);
            const std::string zmap = out.file(std::to_string(n++) + ".zmap");
            const auto run = testsupport::runKeyconv({arg, zmap}, cwd.string());
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            const std::string bytes = testsupport::readFile(zmap);
            if (first.empty())
                first = bytes;
            EXPECT_EQ(bytes, first);
        }
    }
    ZKeyboardMap::Zmap map;
    ASSERT_TRUE(ZKeyboardMap::loadZmap(first, map));
    auto unicodeOf = [&map](uint16_t key, uint8_t set) -> int {
        for (const auto &m : map.keymap)
            if (m.keycode == key && m.modifiers == set)
                return m.unicode;
        return -1;
    };
    EXPECT_EQ(unicodeOf(16, 0), 'q'); // from the include folder, not the decoy
    EXPECT_EQ(unicodeOf(21, 0), 'z');
    EXPECT_EQ(unicodeOf(30, 1), 'A');
    EXPECT_EQ(unicodeOf(57, 1), ' ');
    EXPECT_NE(unicodeOf(28, 0), -1); // from an include of an include
}

} // namespace
