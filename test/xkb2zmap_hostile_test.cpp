// SPDX-License-Identifier: MIT
// xkb2zmap against inputs meant to break it, through the real binary: faults
// inside libxkbcommon (a crash, exponential include fan-out, named pipes
// that hang whoever opens them) end the run with status 4 and the reason,
// and leave no output; inputs it reads itself are bounded; the library's
// log cannot drive the terminal; memory that runs out ends a run cleanly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>

#include "support/run.h"
#include "support/xkb_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::runXkb2zmap;
using testsupport::TempDir;

namespace {

namespace fs = std::filesystem;

const std::string FixtureDir = std::string(KEYCONV_TEST_DATA) + "/xkb";
const std::string HostileDir = FixtureDir + "/hostile";
const std::string Previous = "previous output\n";

// The fixture keymap of the hostile directory with its symbols taken from
// `symbols`, written into `dir`.
std::string keymapIncluding(const TempDir &dir, const std::string &symbols)
{
    std::string text = readFile(HostileDir + "/keymap.xkb");
    text.replace(text.find("\"SYMBOLS\""), 9, "\"" + symbols + "\"");
    return dir.write("keymap.xkb", text);
}

bool makeFifo(const std::string &path)
{
    return ::mkfifo(path.c_str(), 0644) == 0;
}

// Checks the end of a failed run: the status, the last line of standard
// error, and the output as it was (or still missing).
void expectFailure(const RunResult &r, int status, const std::string &last_line, const std::string &out,
                   bool existed)
{
    EXPECT_EQ(r.status, status) << "signal " << r.signal << "\n" << r.err;
    ASSERT_GE(r.err.size(), last_line.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - last_line.size()), last_line) << r.err;
    if (existed)
        EXPECT_EQ(readFile(out), Previous);
    else
        EXPECT_FALSE(fileExists(out));
}

TEST(XkbHostile, FaultsOfTheCompilerEndTheRunWithTheirReason)
{
    const struct {
        const char *name;
        const char *symbols;
        const char *seconds;
        const char *reason;
    } cases[] = {
        // A map that includes itself overflows the library's stack (in about
        // a second: the limit leaves room for a busy machine).
        {"self-include", "loop", "30", "the XKB compiler crashed"},
        // Four includes per level, twelve levels: longer than any limit.
        {"fan-out", "fan(level0)", "1", "the XKB compiler took longer than 1 s"},
    };
    for (const auto &c : cases) {
        for (const bool existed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existed ? ", existing output" : ", new output"));
            TempDir dir;
            const std::string keymap = keymapIncluding(dir, c.symbols);
            const std::string out = dir.file("out.zmap");
            if (existed)
                dir.write("out.zmap", Previous);
            const RunResult r = runXkb2zmap({"--xkb-root", HostileDir, "--no-compose", "--time-limit", c.seconds,
                                          "--keymap", keymap, out});
            expectFailure(r, 4, "Could not compile keymap '" + keymap + "': " + c.reason + ".\n", out, existed);
            EXPECT_EQ(testsupport::listing(dir.path()).size(), existed ? 2u : 1u) << "left-over files";
        }
    }
}

TEST(XkbHostile, NamedPipesReachedByTheLibraryDoNotHang)
{
    // An include that leaves the data directory to a named pipe.
    TempDir dir;
    fs::create_directories(dir.file("root/symbols"));
    ASSERT_TRUE(makeFifo(dir.file("root/fifo")));
    const std::string keymap = keymapIncluding(dir, "../fifo");
    const std::string out = dir.file("out.zmap");
    const RunResult r =
        runXkb2zmap({"--xkb-root", dir.file("root"), "--no-compose", "--time-limit", "1", "--keymap", keymap, out});
    expectFailure(r, 4, "Could not compile keymap '" + keymap + "': the XKB compiler took longer than 1 s.\n",
                  out, false);
}

// A copy of the system's XKB data made of links.
std::string linkedData(const TempDir &dir)
{
    const std::string root = dir.file("xkb");
    for (const char *part : {"keycodes", "types", "compat", "symbols", "rules"}) {
        fs::create_directories(root + "/" + part);
        for (const auto &entry : fs::directory_iterator(xkb2zmap::systemXkbRoot() + "/" + part))
            fs::create_symlink(entry.path(), root + "/" + part + "/" + entry.path().filename().string());
    }
    return root;
}

// The linked data with one file replaced by a named pipe.
std::string dataWithPipe(const TempDir &dir, const std::string &pipe)
{
    const std::string root = linkedData(dir);
    fs::remove(root + "/" + pipe);
    EXPECT_TRUE(makeFifo(root + "/" + pipe));
    return root;
}

TEST(XkbHostileWithXkbData, NamedPipesInTheDataDoNotHang)
{
    KEYCONV_NEED_XKB_DATA();
    const struct {
        const char *pipe;
        std::vector<std::string> args;
        const char *message; // after "Could not ... in/of '<root or layout>'"
    } cases[] = {
        {"symbols/us", {"us"}, "Could not compile layout 'us': the XKB compiler took longer than 1 s.\n"},
        {"rules/evdev", {"us"}, "Could not compile layout 'us': the XKB compiler took longer than 1 s.\n"},
        // The registry, read to check a model, from a pipe.
        {"rules/evdev.xml", {"--model", "pc104", "us"},
         "Could not compile layout 'us': the XKB compiler took longer than 1 s.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pipe);
        TempDir dir;
        const std::string root = dataWithPipe(dir, c.pipe);
        std::vector<std::string> args = {"--xkb-root", root, "--no-compose", "--time-limit", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(dir.file("out.zmap"));
        expectFailure(runXkb2zmap(args), 4, c.message, dir.file("out.zmap"), false);
    }
    // --list reads the registry alone.
    TempDir dir;
    const std::string root = dataWithPipe(dir, "rules/evdev.xml");
    const RunResult r = runXkb2zmap({"--xkb-root", root, "--time-limit", "1", "--list"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Could not read the XKB data in '" + root + "': the XKB registry took longer than 1 s.\n");
}

// The pairs of a batch share a child process for as long as each finishes:
// one that crashes or hangs it fails alone, and the pairs after it are
// converted by a new child as they would be alone.
TEST(XkbHostileWithXkbData, AFaultInABatchCostsOnlyItsPair)
{
    KEYCONV_NEED_XKB_DATA();
    const struct {
        const char *name;
        const char *layout;
        const char *file;
        const char *seconds;
        const char *reason;
    } cases[] = {
        {"self-include", "loop", "loop.zmap", "30", "the XKB compiler crashed"},
        // Long enough for the other pairs on a busy machine.
        {"fan-out", "fan(level0)", "fan-level0.zmap", "3", "the XKB compiler took longer than 3 s"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string root = linkedData(dir);
        for (const char *symbols : {"loop", "fan"})
            fs::copy_file(HostileDir + "/symbols/" + symbols, root + "/symbols/" + symbols);
        const std::string out = dir.file("out");
        const std::vector<std::string> common = {"--xkb-root", root, "--no-compose", "--time-limit", c.seconds};
        std::vector<std::string> args = common;
        for (const char *arg : {"--batch", out.c_str(), "us", c.layout, "de(nodeadkeys)", "fr"})
            args.emplace_back(arg);
        const RunResult r = runXkb2zmap(args);
        EXPECT_EQ(r.status, 4) << "signal " << r.signal;
        EXPECT_EQ(r.err, "Could not compile layout '" + std::string(c.layout) + "': " + c.reason + ".\n"
                             + "Converted 3 of 4 layouts into '" + out + "'; 1 failed (see '" + out
                             + "/index.tsv').\n");
        EXPECT_EQ(testsupport::listing(out),
                  (std::vector<std::string>{"de-nodeadkeys.zmap", "fr.zmap", "index.tsv", "us.zmap"}));
        const std::string index = readFile(out + "/index.tsv");
        // The failed pair's row names no file.
        EXPECT_NE(index.find("\t-\t0\t0\t0\t4\n"), std::string::npos) << index;
        EXPECT_EQ(index.find(c.file), std::string::npos) << index;
        const std::pair<const char *, const char *> others[] = {
            {"us", "us.zmap"}, {"de(nodeadkeys)", "de-nodeadkeys.zmap"}, {"fr", "fr.zmap"}};
        for (const auto &[name, file] : others) {
            std::vector<std::string> alone = common;
            alone.emplace_back(name);
            alone.push_back(dir.file("alone.zmap"));
            EXPECT_EQ(runXkb2zmap(alone).status, 0) << name;
            EXPECT_EQ(readFile(out + "/" + file), readFile(dir.file("alone.zmap"))) << name;
        }
    }
}

TEST(XkbHostile, TheLibraryLogCannotDriveTheTerminal)
{
    TempDir dir;
    const std::string keymap = keymapIncluding(dir, "\x1b]0;PWNED\x07");
    const std::vector<std::string> args = {"--xkb-root", HostileDir, "--no-compose", "--keymap", keymap,
                                           dir.file("out.zmap")};
    testsupport::ChildOptions terminal;
    terminal.terminal_stderr = true;
    const RunResult shown = testsupport::Child(XKB2ZMAP_BINARY, args, terminal).finish();
    EXPECT_EQ(shown.status, 4);
    EXPECT_NE(shown.err.find("libxkbcommon: Couldn't find file \"symbols/\\x1b]0;PWNED\\x07\""), std::string::npos)
        << shown.err;
    EXPECT_EQ(shown.err.find('\x1b'), std::string::npos) << shown.err;
    // A tab drives nothing: it stays a tab.
    TempDir tabs;
    std::vector<std::string> tab_args = args;
    tab_args[4] = keymapIncluding(tabs, "one\ttwo");
    const RunResult tab = testsupport::Child(XKB2ZMAP_BINARY, tab_args, terminal).finish();
    EXPECT_EQ(tab.status, 4);
    EXPECT_NE(tab.err.find("libxkbcommon: Couldn't find file \"symbols/one\ttwo\""), std::string::npos)
        << tab.err;
    // Anywhere else the bytes are kept.
    const RunResult piped = runXkb2zmap(args);
    EXPECT_EQ(piped.status, 4);
    EXPECT_NE(piped.err.find("libxkbcommon: Couldn't find file \"symbols/\x1b]0;PWNED\x07\""), std::string::npos)
        << piped.err;
}

TEST(XkbHostile, InputsAreRegularFilesOrPipesOfBoundedSize)
{
    TempDir dir;
    const std::string out = dir.file("out.zmap");
    const std::string small = FixtureDir + "/small.xkb";
    // Sparse: 16 MiB and one byte, without the disk space.
    const std::string large = dir.file("large");
    {
        std::ofstream f(large);
    }
    fs::resize_file(large, (16u << 20) + 1);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--keymap", "/dev/zero"}, "Could not read from '/dev/zero'.\n"},
        {{"--keymap", large}, "Could not read from '" + large + "': more than 16 MiB.\n"},
        {{"--compose", "/dev/zero", "--keymap", small}, "Could not read the Compose file '/dev/zero'.\n"},
        {{"--compose", large, "--keymap", small},
         "Could not read the Compose file '" + large + "': more than 16 MiB.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"--xkb-root", FixtureDir};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(out);
        const RunResult r = runXkb2zmap(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(fileExists(out));
    }

    // A pipe that never ends.
    testsupport::FeedPipe feed(dir.file("endless.xkb"));
    ASSERT_TRUE(feed.valid());
    testsupport::Child run(XKB2ZMAP_BINARY,
                           {"--xkb-root", FixtureDir, "--keymap", dir.file("endless.xkb"), out});
    const std::string chunk(1 << 20, ' ');
    for (int i = 0; i < 32 && feed.write(chunk, run); ++i) {
    }
    feed.close();
    const RunResult r = run.finish();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Could not read from '" + dir.file("endless.xkb") + "': more than 16 MiB.\n");
    EXPECT_FALSE(fileExists(out));
}

// A standard output closed from the start cannot take a listing or the
// help text.
TEST(XkbHostile, ClosedStandardOutputIsAFailedWrite)
{
    for (const char *action : {"--help", "--version"}) {
        const RunResult r =
            testsupport::runProgram("/bin/sh", {"-c", "exec \"$0\" \"$1\" >&-", XKB2ZMAP_BINARY, action});
        EXPECT_EQ(r.status, 5) << action;
    }
}

TEST(XkbHostileWithXkbData, ClosedStandardOutputFailsTheListing)
{
    KEYCONV_NEED_XKB_DATA();
    const RunResult r = testsupport::runProgram("/bin/sh", {"-c", "exec \"$0\" --list >&-", XKB2ZMAP_BINARY});
    EXPECT_EQ(r.status, 5);
}

// Running out of memory anywhere, at every limit between the one where the
// program can just start and the one where it converts: the run ends with
// status 4 (or converts), never aborts, and leaves no output. (Below the
// first, not even the command line fits in memory.)
TEST(XkbHostile, OutOfMemoryEndsTheRunCleanly)
{
#ifdef KEYCONV_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime cannot start under an address space limit";
#endif
    TempDir dir;
    const std::string out = dir.file("out.zmap");
    const std::string keymap = FixtureDir + "/small.xkb";
    auto limited = [&](long kilobytes, std::vector<std::string> args) {
        std::vector<std::string> all = {"-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" \"$@\"",
                                        XKB2ZMAP_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        return testsupport::runProgram("/bin/sh", all);
    };
    const std::vector<std::string> convert = {"--xkb-root", FixtureDir, "--no-compose", "--keymap", keymap, out};
    // The smallest limit, to 16 KiB, at which each runs.
    auto lowest = [&](const std::vector<std::string> &args) {
        long low = 1024;
        long high = 1 << 20;
        EXPECT_EQ(limited(high, args).status, 0);
        while (high - low > 16) {
            const long middle = (low + high) / 2;
            (limited(middle, args).status == 0 ? high : low) = middle;
            fs::remove(out);
        }
        return high;
    };
    const long starts = lowest({"--version"});
    const long converts = lowest(convert);
    ASSERT_LT(starts, converts);
    int failed = 0;
    for (long kilobytes = starts; kilobytes < converts; kilobytes += std::max(16L, (converts - starts) / 32)) {
        SCOPED_TRACE(kilobytes);
        const RunResult r = limited(kilobytes, convert);
        EXPECT_EQ(r.signal, 0) << r.err;
        if (r.status == 0) {
            fs::remove(out);
            continue;
        }
        ++failed;
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_NE(r.err.find("Could not compile keymap '" + keymap + "'"), std::string::npos) << r.err;
        EXPECT_FALSE(fileExists(out));
    }
    EXPECT_GT(failed, 0) << "no limit made the conversion run out of memory";
}

} // namespace
