// SPDX-License-Identifier: MIT
// Hostile input through the real binary: garbage bytes, a huge line, include
// cycles and chains, includes that cannot be read, and output that fails in
// the middle of a large write. Every run must end on its own with a proper
// status and message, and keep what it can: the keys that were defined
// before or beside the damage, and an existing output when it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "keyboardmap.h"
#include "model/format.h"
#include "reader/keymapreader.h"
#include "support/run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::runKeyconv;
using testsupport::runProgram;
using testsupport::TempDir;

const std::string kPrevious = "previous output: must survive a failed run\n";
const std::string kGenerateFailed = "Generating the zmap failed.\n";

std::string warningPrefix(const std::string &file, int line)
{
    return "Warning: keymap file '" + file + "', line " + std::to_string(line) + ": ";
}

std::string summary(int count)
{
    return "\nParsing the specified keymap(s) produced " + std::to_string(count)
           + " warning(s).\nYour generated zmap might not be complete.\n";
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

std::size_t countWarnings(const std::string &err)
{
    const auto all = lines(err);
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const std::string &l) {
        return l.rfind("Warning: keymap file '", 0) == 0;
    }));
}

// The zmap at `path`, which must load.
ZKeyboardMap::Zmap loadOutput(const std::string &path)
{
    ZKeyboardMap::Zmap z;
    std::string error;
    EXPECT_TRUE(ZKeyboardMap::loadZmap(readFile(path), z, &error)) << error;
    return z;
}

// The distinct key codes of a zmap, ascending.
std::vector<int> keycodes(const ZKeyboardMap::Zmap &z)
{
    std::vector<int> codes;
    for (const auto &m : z.keymap)
        if (codes.empty() || codes.back() != m.keycode)
            codes.push_back(m.keycode);
    return codes;
}

std::optional<ZKeyboardMap::Mapping> find(const ZKeyboardMap::Zmap &z, int keycode, int modifiers)
{
    for (const auto &m : z.keymap)
        if (m.keycode == keycode && m.modifiers == modifiers)
            return m;
    return std::nullopt;
}

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(gen() & 0xff);
    return bytes;
}

// Lines made of the format's own words in random order: directives, key
// numbers, "=", symbols, quotes and comment signs, most of them wrong. Every
// other line has the shape of a keycode line, with random pieces.
std::string randomWords(std::size_t line_count, unsigned seed)
{
    static const std::vector<std::string> words = {
        "keycode", "=", "keymaps", "include", "charset", "compose", "to", "strings",
        "alt_is_meta", "shift", "altgr", "control", "plain", "30", "0", "-1", "767", "768",
        "0x1e", "+7", "0-2,4", "3-1", ",", "a", "Z", "+q", "U+20ac", "u+zzzz", "dead_grave",
        "Console_0", "Console_129", "Boot", "VoidSymbol", "Meta_Control_a", "Shift_", "F1",
        "\"", "\"x y\"", "#", "'a'", "'\\''", "97", "koi8-r", "no-such-charset", "self",
        "\t", "\r", "\xa0", std::string(1, '\0')};
    std::mt19937 gen(seed);
    auto word = [&] { return words[gen() % words.size()]; };
    std::string text;
    for (std::size_t i = 0; i < line_count; ++i) {
        if (i % 2 == 0)
            text += "keycode " + word() + " = ";
        for (unsigned n = gen() % 6 + 1; n > 0; --n)
            text += word() + " ";
        text += '\n';
    }
    return text;
}

// ---------------------------------------------------------------------------
// Garbage bytes.

TEST(GarbageInput, RandomBytesFailCleanlyAndKeepTheOutput)
{
    TempDir dir;
    dir.write("random.kmap", randomBytes(256 * 1024, 1));
    const std::string out = dir.write("out.zmap", kPrevious);
    const RunResult r = runKeyconv({"random.kmap", "out.zmap"}, dir.path());
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(r.err.ends_with("Parsing kmap 'random.kmap' failed.\n")) << r.err;
    EXPECT_EQ(readFile(out), kPrevious);
}

TEST(GarbageInput, KeysAroundRandomBytesAreKept)
{
    TempDir dir;
    dir.write("mixed.kmap", "keycode 30 = a\n" + randomBytes(256 * 1024, 2)
                                + "\nkeycode 48 = b\n");
    const RunResult r = runKeyconv({"mixed.kmap", "out.zmap"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto z = loadOutput(dir.file("out.zmap"));
    for (int keycode : {30, 48}) {
        const auto plain = find(z, keycode, 0);
        ASSERT_TRUE(plain) << keycode;
        EXPECT_EQ(plain->unicode, keycode == 30 ? 'a' : 'b');
    }
}

// Word salad: many warnings of every kind. However the run ends, each warning
// is one well-formed line, the summary counts exactly those lines, and a
// written zmap is sorted and loads.
TEST(GarbageInput, WordSaladIsCountedAndWrittenConsistently)
{
    int written = 0;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempDir dir;
        // "include self" makes some of them read themselves through self.inc.
        dir.write("self.kmap", randomWords(800, seed));
        dir.write("self.inc", readFile(dir.file("self.kmap")));
        const RunResult r = runKeyconv({"self.kmap", "out.zmap"}, dir.path());
        ASSERT_TRUE(r.status == 0 || r.status == 4) << r.status << r.err;
        const std::size_t warnings = countWarnings(r.err);
        if (r.status == 4) {
            EXPECT_TRUE(r.err.ends_with("Parsing kmap 'self.kmap' failed.\n"));
            continue;
        }
        if (warnings > 0)
            EXPECT_TRUE(r.err.ends_with(summary(static_cast<int>(warnings)))) << r.err;
        else
            EXPECT_EQ(r.err, "");
        const auto z = loadOutput(dir.file("out.zmap"));
        EXPECT_TRUE(std::is_sorted(z.keymap.begin(), z.keymap.end()));
        EXPECT_FALSE(z.keymap.empty());
        ++written;
    }
    // The salad is rich enough that some of it converts.
    EXPECT_GT(written, 0);
}

// ---------------------------------------------------------------------------
// A line of 100 MB without a line end, as the last line of the file.

struct HugeLineCase {
    const char *name;
    std::string before; // start of the last line
    char fill;          // 100 MB of this byte follow it, without a line end
    std::vector<int> keycodes;
};

void PrintTo(const HugeLineCase &c, std::ostream *os) { *os << c.name; }

class HugeLine : public ::testing::TestWithParam<HugeLineCase> {};

TEST_P(HugeLine, IsReadWholeAndHandled)
{
    const HugeLineCase &c = GetParam();
    TempDir dir;
    const std::string path = dir.file("huge.kmap");
    {
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string head = "keycode 30 = a\n" + c.before;
        const std::string chunk(1 << 20, c.fill);
        bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
        for (int i = 0; ok && i < 100; ++i)
            ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
        ASSERT_EQ(std::fclose(f), 0);
        ASSERT_TRUE(ok);
    }
    const RunResult r = runKeyconv({"huge.kmap", "out.zmap"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 200);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(keycodes(loadOutput(dir.file("out.zmap"))), c.keycodes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HugeLine,
    ::testing::Values(
        // The key is defined at the very start of the line; the rest is blank.
        HugeLineCase{"KeycodeThenBlanks", "keycode 31 = Escape", ' ', {30, 31}},
        // One word of 100 MB that is neither a directive nor a keycode line.
        HugeLineCase{"OneHugeWord", "", 'x', {30}},
        // A comment of 100 MB.
        HugeLineCase{"HugeComment", "#", '#', {30}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Include cycles and chains.

struct CycleCase {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files; // the first is the input
    std::string warned_file; // where the one warning is given
    std::vector<int> keycodes;
};

void PrintTo(const CycleCase &c, std::ostream *os) { *os << c.name; }

class IncludeCycle : public ::testing::TestWithParam<CycleCase> {};

// A cycle is cut with one warning at the include line that would close it;
// every file on it is read once.
TEST_P(IncludeCycle, IsCutWithOneWarning)
{
    const CycleCase &c = GetParam();
    TempDir dir;
    for (const auto &[name, text] : c.files)
        dir.write(name, text);
    const std::string input = c.files.front().first;
    const RunResult r = runKeyconv({input, "out.zmap"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto err = lines(r.err);
    ASSERT_EQ(countWarnings(r.err), 1u) << r.err;
    EXPECT_EQ(err.front().rfind(warningPrefix(c.warned_file, 1), 0), 0u) << r.err;
    EXPECT_TRUE(r.err.ends_with(summary(1)));
    EXPECT_EQ(keycodes(loadOutput(dir.file("out.zmap"))), c.keycodes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeCycle,
    ::testing::Values(
        CycleCase{"Self", {{"self.kmap", "include \"self.kmap\"\nkeycode 30 = a\n"}}, "self.kmap", {30}},
        CycleCase{"SelfWithoutSuffix",
                  {{"self.kmap", "include self\nkeycode 30 = a\n"},
                   {"self.inc", "include self\nkeycode 31 = b\n"}},
                  "./self.inc", {30, 31}},
        CycleCase{"ThroughAnother",
                  {{"a.kmap", "include \"b.kmap\"\nkeycode 30 = a\n"},
                   {"b.kmap", "include \"a.kmap\"\nkeycode 31 = b\n"}},
                  "./b.kmap", {30, 31}}),
    [](const auto &info) { return std::string(info.param.name); });

// 1,000 distinct files, each including the next: reading stops at the depth
// limit with one warning, and the keys of every level above it are kept.
TEST(IncludeChain, ThousandFilesStopAtTheDepthLimit)
{
    TempDir dir;
    auto name = [](int level) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "level%04d.inc", level);
        return std::string(buf);
    };
    for (int level = 0; level < 1000; ++level) {
        const std::string next = level + 1 < 1000 ? "include \"" + name(level + 1) + "\"\n" : "";
        dir.write(level == 0 ? "chain.kmap" : name(level),
                  next + "keycode " + std::to_string(level % 767 + 1) + " = Escape\n");
    }
    const RunResult r = runKeyconv({"chain.kmap", "out.zmap"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(countWarnings(r.err), 1u) << r.err;
    const int deepest = keyconv::MaxIncludeDepth;
    EXPECT_EQ(r.err.rfind(warningPrefix("./" + name(deepest), 1), 0), 0u) << r.err;
    std::vector<int> expected;
    for (int level = 0; level <= deepest; ++level)
        expected.push_back(level + 1);
    EXPECT_EQ(keycodes(loadOutput(dir.file("out.zmap"))), expected);
}

// The input includes itself and is also named as the output: it is read
// whole, once, before the output replaces it.
TEST(SelfInclude, InputAlsoNamedAsOutput)
{
    TempDir dir;
    dir.write("self.kmap", "include \"self.kmap\"\nkeycode 30 = a\n");
    const RunResult r = runKeyconv({"self.kmap", "self.kmap"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(countWarnings(r.err), 1u) << r.err;
    const auto z = loadOutput(dir.file("self.kmap"));
    EXPECT_EQ(keycodes(z), std::vector<int>{30});
    EXPECT_EQ(z.keymap.size(), 16u); // a lone letter fills sixteen modifier sets
}

// ---------------------------------------------------------------------------
// Includes that exist but cannot be read.

struct UnreadableCase {
    const char *name;
    void (*make)(const TempDir &dir); // makes "bad.inc" in the directory
    bool needs_unprivileged;
};

void PrintTo(const UnreadableCase &c, std::ostream *os) { *os << c.name; }

class UnreadableInclude : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableInclude, IsNotFoundAndReadingGoesOn)
{
    const UnreadableCase &c = GetParam();
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    dir.write("main.kmap", "keycode 30 = a\ninclude \"bad\"\nkeycode 48 = b\n");
    c.make(dir);
    std::optional<RunResult> r;
    testsupport::UnprivilegedKeyconv unprivileged;
    if (c.needs_unprivileged)
        r = unprivileged.run({"main.kmap", "/dev/null"}, dir.path());
    else
        r = runKeyconv({"main.kmap", "/dev/null"}, dir.path());
    if (!r)
        GTEST_SKIP() << unprivileged.reason();
    EXPECT_EQ(r->status, 0) << r->err;
    EXPECT_EQ(r->err, warningPrefix("main.kmap", 2) + "could not locate keymap include\n" + summary(1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableInclude,
    ::testing::Values(
        UnreadableCase{"Directory",
                       [](const TempDir &dir) { fs::create_directory(dir.file("bad.inc")); }, false},
        UnreadableCase{"SymlinkLoop",
                       [](const TempDir &dir) { fs::create_symlink("bad.inc", dir.file("bad.inc")); },
                       false},
        UnreadableCase{"DanglingSymlink",
                       [](const TempDir &dir) { fs::create_symlink("gone.inc", dir.file("bad.inc")); },
                       false},
        UnreadableCase{"NoReadPermission",
                       [](const TempDir &dir) {
                           dir.write("bad.inc", "keycode 31 = c\n");
                           fs::permissions(dir.file("bad.inc"), fs::perms::none);
                       },
                       true}),
    [](const auto &info) { return std::string(info.param.name); });

// An include that is there but cannot be opened for want of descriptors
// (64 nested includes, 20 descriptors) is not "could not locate": the map
// would lack it, so the parse fails (status 4) and says why. Nothing is
// written.
TEST(IncludeNotOpened, RunOutOfDescriptorsIsAFailedParse)
{
#ifdef KEYCONV_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime needs spare descriptors for its own checks";
#endif
    TempDir dir;
    dir.write("level0.kmap", "keycode 1 = a\ninclude \"level1\"\nkeycode 2 = bogus\n");
    for (int level = 1; level <= 64; ++level) {
        const std::string next
            = level < 64 ? "include \"level" + std::to_string(level + 1) + "\"\n" : "";
        dir.write("level" + std::to_string(level) + ".inc",
                  "keycode " + std::to_string(level + 1) + " = a\n" + next);
    }
    dir.write("out.zmap", kPrevious);
    const RunResult r = runProgram(
        "/bin/sh",
        {"-c", "ulimit -n 20; exec \"$0\" \"$@\"", KEYCONV_BINARY, "level0.kmap", "out.zmap"},
        dir.path());
    EXPECT_EQ(r.status, 4) << r.err;
    const auto all = lines(r.err);
    ASSERT_EQ(all.size(), 2u) << r.err;
    EXPECT_TRUE(all[0].starts_with("Error: keymap file './level")) << all[0];
    EXPECT_NE(all[0].find(", line 2: could not open keymap include './level"), std::string::npos)
        << all[0];
    EXPECT_TRUE(all[0].ends_with(".inc': Too many open files")) << all[0];
    EXPECT_EQ(all[1], "Parsing kmap 'level0.kmap' failed.");
    EXPECT_EQ(readFile(dir.file("out.zmap")), kPrevious);
}

// A named pipe that nobody writes to must not stall the run: it opens and
// reads as an empty file, as an include and as a command-line input.
TEST(NamedPipe, WithoutWriterReadsAsEmpty)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe.inc").c_str(), 0644), 0);
    dir.write("main.kmap", "keycode 30 = a\ninclude \"pipe\"\nkeycode 48 = b\n");

    const RunResult inc = runKeyconv({"main.kmap", "out.zmap"}, dir.path());
    EXPECT_EQ(inc.status, 0) << inc.err;
    EXPECT_EQ(inc.err, "");
    ZKeyboardMap::Zmap zmap;
    ASSERT_TRUE(ZKeyboardMap::loadZmap(readFile(dir.file("out.zmap")), zmap));
    EXPECT_EQ(zmap.keymap.size(), 32u); // two letters, sixteen records each

    const RunResult input = runKeyconv({"pipe.inc", "out2.zmap"}, dir.path());
    EXPECT_EQ(input.status, 4);
    EXPECT_EQ(input.err, "Parsing kmap 'pipe.inc' failed.\n");
    EXPECT_FALSE(testsupport::fileExists(dir.file("out2.zmap")));
}

// ---------------------------------------------------------------------------
// Output that fails in the middle of a large write.

// Every key code with a full row: a zmap and a header far larger than any
// write buffer, so the device fails while records are still being written.
std::string wideKmap()
{
    std::string text = "keymaps 0-15\n";
    for (int k = 1; k <= 767; ++k) {
        text += "keycode " + std::to_string(k) + " =";
        for (int col = 0; col < 16; ++col)
            text += col % 2 ? " A" : " Escape";
        text += '\n';
    }
    return text;
}

TEST(FullDevice, LargeOutputFailsWithStatusFive)
{
    TempDir dir;
    dir.write("wide.kmap", wideKmap());
    for (const auto &args : {std::vector<std::string>{"wide.kmap", "/dev/full"},
                             std::vector<std::string>{"--header", "wide.kmap", "/dev/full"}}) {
        SCOPED_TRACE(args.front());
        const RunResult r = runKeyconv(args, dir.path());
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.err, kGenerateFailed);
    }
    // The same input does convert, to a zmap of that size.
    const RunResult ok = runKeyconv({"wide.kmap", "out.zmap"}, dir.path());
    ASSERT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(loadOutput(dir.file("out.zmap")).keymap.size(), 767u * 16u);
}

// ---------------------------------------------------------------------------
// Out of memory for real: a line longer than the address space the run may
// use. The run ends like a failed parse instead of aborting, and the output
// rule holds.

TEST(OutOfMemory, EndsTheRunAsAFailedParse)
{
#ifdef KEYCONV_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime cannot start under an address space limit";
#endif
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing output" : "new output");
        TempDir dir;
        if (existing)
            dir.write("out.zmap", kPrevious);
        testsupport::FeedPipe feed(dir.file("long.kmap"));
        ASSERT_TRUE(feed.valid());
        testsupport::ChildOptions options;
        options.cwd = dir.path();
        testsupport::Child run("/bin/sh",
                               {"-c", "ulimit -v 262144 && exec \"$0\" \"$@\"", KEYCONV_BINARY,
                                "long.kmap", "out.zmap"},
                               options);
        // One line, four times the limit, or until the run gives up on it.
        const std::string chunk(1 << 20, 'a');
        for (int i = 0; i < 1024 && feed.write(chunk, run); ++i) {
        }
        feed.close();
        const RunResult r = run.finish();
        EXPECT_EQ(r.status, 4) << "signal " << r.signal;
        EXPECT_EQ(r.err, "Parsing kmap 'long.kmap' failed.\n");
        if (existing)
            EXPECT_EQ(readFile(dir.file("out.zmap")), kPrevious);
        else
            EXPECT_FALSE(testsupport::fileExists(dir.file("out.zmap")));
    }
}

// ---------------------------------------------------------------------------
// Warnings on a terminal. They quote the keymap's own bytes, which a terminal
// would take as commands (clear the screen, set the title, fake a message):
// there control bytes are shown as \xHH. Anywhere else the bytes go out as
// they are, and the fixed texts never change.

struct TerminalCase {
    const char *name;
    std::string file; // the input, holding `content`
    std::string content;
    int status;
    std::string err;          // standard error that is not a terminal
    std::string terminal_err; // standard error that is a terminal
};

void PrintTo(const TerminalCase &c, std::ostream *os) { *os << c.name; }

class WarningsOnATerminal : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(WarningsOnATerminal, ControlBytesShownNotSent)
{
    const TerminalCase &c = GetParam();
    TempDir dir;
    if (!c.content.empty())
        dir.write(c.file, c.content);

    const RunResult piped = runKeyconv({c.file, "out.zmap"}, dir.path());
    EXPECT_EQ(piped.status, c.status);
    EXPECT_EQ(piped.err, c.err);

    testsupport::ChildOptions options;
    options.cwd = dir.path();
    options.terminal_stderr = true;
    const RunResult shown = testsupport::Child(KEYCONV_BINARY, {c.file, "out.zmap"}, options).finish();
    EXPECT_EQ(shown.status, c.status);
    EXPECT_EQ(shown.err, c.terminal_err);
}

const std::string kOneKey = "keymaps 0\nkeycode 1 = Escape\n";
// Latin-1, UTF-8 (with 0x82 inside the euro sign) and a byte that is neither.
const std::string kText = "\xe9\xc3\xa9\xe2\x82\xac\xff";

INSTANTIATE_TEST_SUITE_P(
    Cases, WarningsOnATerminal,
    ::testing::Values(
        TerminalCase{"TitleInSymbol", "t.kmap", kOneKey + "keycode 2 = \x1b]0;pwned\x07\n", 0,
                     warningPrefix("t.kmap", 3) + "symbol could not be parsed: \x1b]0;pwned\x07\n"
                         + summary(1),
                     warningPrefix("t.kmap", 3) + "symbol could not be parsed: \\x1b]0;pwned\\x07\n"
                         + summary(1)},
        TerminalCase{"ClearScreenInFileName", "a\x1b[2J\x7f.kmap", kOneKey + "keycode 2 = bogus\n", 0,
                     warningPrefix("a\x1b[2J\x7f.kmap", 3) + "symbol could not be parsed: bogus\n"
                         + summary(1),
                     warningPrefix("a\\x1b[2J\\x7f.kmap", 3) + "symbol could not be parsed: bogus\n"
                         + summary(1)},
        TerminalCase{"QuotedLineEnds", "q.kmap", kOneKey + "keycode 2 = \"x\ty\rz\"\n", 0,
                     warningPrefix("q.kmap", 3) + "symbol could not be parsed: x\ty\rz\n" + summary(1),
                     warningPrefix("q.kmap", 3) + "symbol could not be parsed: x\\x09y\\x0dz\n"
                         + summary(1)},
        // Bytes above 0x7F are the file's own text encoding, UTF-8 or 8-bit,
        // except the C1 controls: U+0080..U+009F in UTF-8 (CSI is C2 9B), and
        // the raw bytes 0x80..0x9F that belong to no UTF-8 character, which an
        // 8-bit terminal obeys.
        TerminalCase{"HighBytesStay", "h.kmap", kOneKey + "keycode 2 = " + kText + "\n", 0,
                     warningPrefix("h.kmap", 3) + "symbol could not be parsed: " + kText + "\n"
                         + summary(1),
                     warningPrefix("h.kmap", 3) + "symbol could not be parsed: " + kText + "\n"
                         + summary(1)},
        TerminalCase{"C1ControlInUtf8", "c.kmap", kOneKey + "keycode 2 = \xc2\x9b""31m\xc2\x90\n", 0,
                     warningPrefix("c.kmap", 3) + "symbol could not be parsed: \xc2\x9b""31m\xc2\x90\n"
                         + summary(1),
                     warningPrefix("c.kmap", 3)
                         + "symbol could not be parsed: \\xc2\\x9b31m\\xc2\\x90\n" + summary(1)},
        TerminalCase{"C1ControlRaw", "r\x9b""2J.kmap", kOneKey + "keycode 2 = \xe9\x9b""0m\x90\n", 0,
                     warningPrefix("r\x9b""2J.kmap", 3)
                         + "symbol could not be parsed: \xe9\x9b""0m\x90\n" + summary(1),
                     warningPrefix("r\\x9b2J.kmap", 3)
                         + "symbol could not be parsed: \xe9\\x9b0m\\x90\n" + summary(1)},
        // Error messages print the arguments exactly as the user gave them.
        TerminalCase{"ErrorMessageAsGiven", "no\x1b.kmap", "", 2,
                     "Could not read from 'no\x1b.kmap'.\n", "Could not read from 'no\x1b.kmap'.\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// The other programs show the names in their messages the same way, and
// their line feeds stay.
struct MessageCase {
    const char *name;
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string terminal_err;
};

void PrintTo(const MessageCase &c, std::ostream *os) { *os << c.name; }

class MessagesOnATerminal : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessagesOnATerminal, ControlCharactersShownNotSent)
{
    const MessageCase &c = GetParam();
    if (c.program.empty())
        GTEST_SKIP() << "xkb2zmap is not built";
    const RunResult piped = runProgram(c.program, c.args);
    EXPECT_EQ(piped.status, c.status);
    EXPECT_EQ(piped.err, c.err);
    testsupport::ChildOptions options;
    options.terminal_stderr = true;
    const RunResult shown = testsupport::Child(c.program, c.args, options).finish();
    EXPECT_EQ(shown.status, c.status);
    EXPECT_EQ(shown.err, c.terminal_err);
}

const std::string kHostileName = "/nonexistent/n\x1b]0;x\x07\xc2\x9b\x9b.zmap";
const std::string kShownName = "/nonexistent/n\\x1b]0;x\\x07\\xc2\\x9b\\x9b.zmap";

INSTANTIATE_TEST_SUITE_P(
    Cases, MessagesOnATerminal,
    ::testing::Values(
        MessageCase{"Zmapdump", ZMAPDUMP_BINARY, {kHostileName}, 2,
                    "zmapdump: cannot read '" + kHostileName + "': No such file or directory\n",
                    "zmapdump: cannot read '" + kShownName + "': No such file or directory\n"},
        MessageCase{"Xkb2zmap", XKB2ZMAP_BINARY,
                    {"--xkb-root", KEYCONV_TEST_DATA, "--keymap", kHostileName, "k", "/dev/null"},
                    2,
                    "Could not read from '" + kHostileName + "'.\n",
                    "Could not read from '" + kShownName + "'.\n"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
