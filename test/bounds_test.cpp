// SPDX-License-Identifier: MIT
// Memory bounds of a run, through the real binary: inputs that used to make
// it take memory without end (or a lot of it) must convert within a fixed
// data limit. The limit is set with the shell's `ulimit -d` (heap and other
// private memory), so a run past it fails instead of taking the machine:
// at most 64 MB plus 4 times the longest line, and 16 MB for 4,000 small
// inputs on one command line. Sanitizer builds skip these: their runtime
// reserves memory of its own far beyond such limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "keyboardmap.h"
#include "support/run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::runProgram;
using testsupport::TempDir;

// The status the shell exits with when the descriptor limit cannot be raised.
constexpr int NoDescriptors = 99;

// Runs keyconv in `cwd` with its data limited to `megabytes` and room for
// 4,100 open files.
RunResult runLimited(long megabytes, const std::vector<std::string> &args, const std::string &cwd)
{
    std::vector<std::string> all = {
        "-c", "ulimit -n 4100 2>/dev/null || exit " + std::to_string(NoDescriptors) + "\nulimit -d "
                  + std::to_string(megabytes * 1024) + " && exec \"$0\" \"$@\"",
        KEYCONV_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram("/bin/sh", all, cwd);
}

// The key codes and characters of a zmap, one "keycode/set=unicode" each.
std::vector<std::string> records(const std::string &path)
{
    ZKeyboardMap::Zmap z;
    std::string error;
    EXPECT_TRUE(ZKeyboardMap::loadZmap(readFile(path), z, &error)) << error;
    std::vector<std::string> out;
    for (const auto &m : z.keymap) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d/%d=%c", m.keycode, m.modifiers, m.unicode);
        out.push_back(buf);
    }
    return out;
}

// `count` copies of `word`, each followed by `separator`.
std::string repeated(const std::string &word, std::size_t count, char separator)
{
    std::string out;
    out.reserve((word.size() + 1) * count);
    for (std::size_t i = 0; i < count; ++i) {
        out += word;
        out += separator;
    }
    return out;
}

struct BoundCase {
    const char *name;
    // Writes the files into the directory and returns the arguments before
    // the output name.
    std::vector<std::string> (*setup)(const TempDir &dir);
    long longest_line; // bytes; the limit is 64 MB plus 4 times this
    long limit_mb;     // instead, when not 0
    std::vector<std::string> records;
};

void PrintTo(const BoundCase &c, std::ostream *os) { *os << c.name; }

class MemoryBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(MemoryBound, ConvertsWithinTheLimit)
{
#ifdef KEYCONV_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime needs more memory than the limit";
#endif
    const BoundCase &c = GetParam();
    TempDir dir;
    std::vector<std::string> args = c.setup(dir);
    args.push_back("out.zmap");
    const long limit = c.limit_mb ? c.limit_mb : 64 + 4 * c.longest_line / (1024 * 1024);
    const RunResult r = runLimited(limit, args, dir.path());
    if (r.status == NoDescriptors)
        GTEST_SKIP() << "4,100 open files are not allowed here";
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 300);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(records(dir.file("out.zmap")), c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryBound,
    ::testing::Values(
        // Each input used to keep its 64 KB read buffer until the end of the run.
        BoundCase{"FourThousandInputs",
                  [](const TempDir &dir) {
                      static const char *const digits[] = {"zero", "one", "two",   "three", "four",
                                                           "five", "six", "seven", "eight", "nine"};
                      std::vector<std::string> args;
                      for (int i = 1; i <= 4000; ++i) {
                          const std::string name = std::to_string(i) + ".kmap";
                          dir.write(name, "keycode " + std::to_string(i % 3 + 1) + " = "
                                              + digits[i % 10] + "\n");
                          args.push_back(name);
                      }
                      return args;
                  },
                  0, 16, {"1/0=9", "2/0=0", "3/0=8"}},
        // A device is no include: reading /dev/zero would never end a line.
        // The search goes on and finds the file in the working directory.
        BoundCase{"IncludeOfADevice",
                  [](const TempDir &dir) {
                      dir.write("sub/main.kmap",
                                "keycode 30 = one\ninclude \"zero\"\nkeycode 31 = two\n");
                      fs::create_symlink("/dev/zero", dir.file("sub/zero.inc"));
                      dir.write("zero.inc", "keycode 32 = three\n");
                      return std::vector<std::string>{"sub/main.kmap"};
                  },
                  32, 0, {"30/0=1", "31/0=2", "32/0=3"}},
        // Every repetition of a column used to be stored: 400,000 times
        // 0..256 were 411 MB. Column 0 comes first, and twice.
        BoundCase{"KeymapsLineOfRepeatedRanges",
                  [](const TempDir &dir) {
                      dir.write("dup.kmap", "keymaps " + repeated("0-256", 400000, ',')
                                                + "\nkeycode 30 = one two\n");
                      return std::vector<std::string>{"dup.kmap"};
                  },
                  8 + 6 * 400000, 0, {"30/0=2"}},
        // Tokens used to be copied one by one, 32 bytes and more each.
        BoundCase{"MillionsOfWords",
                  [](const TempDir &dir) {
                      dir.write("words.kmap", repeated("a", 5000000, ' ') + "\nkeycode 30 = one\n");
                      return std::vector<std::string>{"words.kmap"};
                  },
                  2 * 5000000 + 1, 0, {"30/0=1"}},
        BoundCase{"MillionsOfModifierWords",
                  [](const TempDir &dir) {
                      dir.write("shift.kmap", repeated("shift", 3000000, ' ') + "keycode 30 = one\n");
                      return std::vector<std::string>{"shift.kmap"};
                  },
                  6 * 3000000 + 17, 0, {"30/1=1"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
