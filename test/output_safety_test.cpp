// SPDX-License-Identifier: MIT
// A failed run must not destroy the output: an existing output survives
// status 4 and 5 byte for byte, a new one is removed again, and a successful
// run replaces a regular file as a whole while keeping symbolic links,
// permission bits, devices and pipes as they are.
//
// The tests run as root here. Where a case needs a permission that root
// ignores, a copy of the binary runs as the unprivileged user "nobody" through
// setpriv; where even that is impossible the case is skipped, saying why. Write failures on
// regular files come from a file size limit (with SIGXFSZ ignored, writes
// fail with EFBIG instead of killing the process), which root cannot bypass.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <grp.h>
#include <new>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/safeoutput.h"
#include "platform/termination.h"
#include "support/device_nodes.h"
#include "support/output_examples.h"
#include "support/run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Child;
using testsupport::ChildOptions;
using testsupport::FeedPipe;
using testsupport::fileExists;
using testsupport::listing;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::runKeyconv;
using testsupport::runProgram;
using testsupport::TempDir;

const std::string kPrevious = "previous output: must survive a failed run\n";
const std::string kParseFailed = "Parsing kmap 'empty.kmap' failed.\n";
const std::string kGenerateFailed = "Generating the zmap failed.\n";

// A keymap whose zmap is well over 512 bytes (the smallest size limit).
std::string bigKmap()
{
    std::string text = "keymaps 0\n";
    for (int k = 1; k <= 100; ++k)
        text += "keycode " + std::to_string(k) + " = Escape\n";
    return text;
}

void writeFixtures(const TempDir &dir)
{
    dir.write("example.kmap", examples::kExampleKmap);
    dir.write("good.kmap", "keymaps 0\nkeycode 1 = Escape\n");
    dir.write("empty.kmap", "");
    dir.write("compose.kmap", "compose '`' 'a' to '\xe0'\n");
    dir.write("warn.kmap", "keymaps 0\nkeycode 1 = Escape\nkeycode 2 = bogus\n");
    dir.write("big.kmap", bigKmap());
}

// Runs keyconv after a few shell commands that set up its process (limits,
// umask, file descriptors).
RunResult runAfter(const std::string &setup, const std::vector<std::string> &args,
                   const std::string &cwd)
{
    std::vector<std::string> sh_args = {"-c", setup + "\nexec \"$0\" \"$@\"", KEYCONV_BINARY};
    sh_args.insert(sh_args.end(), args.begin(), args.end());
    return runProgram("/bin/sh", sh_args, cwd);
}

// Setup that makes every write to a regular file fail.
const std::string kNoFileWrites = "trap '' XFSZ; ulimit -f 0";
// Setup that lets writes stop after 512 bytes.
const std::string kShortFileWrites = "trap '' XFSZ; ulimit -f 1";
// The same, with the signal of the limit at its default action.
const std::string kFileSizeLimit = "ulimit -f 1";
// Setup that leaves keyconv room for its input, the output and the output's
// directory but no further file: no temporary file can be created beside the
// output.
const std::string kNoSpareDescriptors =
    "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 6";

std::optional<struct stat> lstatOf(const std::string &p)
{
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

mode_t permissions(const std::string &p)
{
    const auto st = lstatOf(p);
    return st ? (st->st_mode & 07777) : mode_t(-1);
}

ino_t inodeOf(const std::string &p)
{
    const auto st = lstatOf(p);
    return st ? st->st_ino : 0;
}

// ---------------------------------------------------------------------------
// Failed runs leave the output as it was.

struct FailedRun {
    const char *name;
    std::string setup; // shell commands before keyconv, may be empty
    std::vector<std::string> inputs;
    bool header;
    int status;
    std::string err;
};

void PrintTo(const FailedRun &c, std::ostream *os) { *os << c.name; }

class FailedRunKeepsOutput : public ::testing::TestWithParam<FailedRun> {
protected:
    RunResult run(const TempDir &dir, const std::string &out)
    {
        const FailedRun &c = GetParam();
        std::vector<std::string> args;
        if (c.header)
            args.push_back("--header");
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        args.push_back(out);
        return runAfter(c.setup, args, dir.path());
    }
};

TEST_P(FailedRunKeepsOutput, ExistingOutputUnchanged)
{
    TempDir dir;
    writeFixtures(dir);
    const std::string out = dir.write("out.zmap", kPrevious);
    ::chmod(out.c_str(), 0640);
    const auto before = listing(dir.path());
    const ino_t inode = inodeOf(out);

    const RunResult r = run(dir, "out.zmap");
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_EQ(readFile(out), kPrevious);
    EXPECT_EQ(inodeOf(out), inode);
    EXPECT_EQ(permissions(out), mode_t(0640));
    EXPECT_EQ(listing(dir.path()), before) << "no temporary file may be left behind";
}

TEST_P(FailedRunKeepsOutput, NewOutputRemoved)
{
    TempDir dir;
    writeFixtures(dir);
    const auto before = listing(dir.path());

    const RunResult r = run(dir, "out.zmap");
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_FALSE(fileExists(dir.file("out.zmap")));
    EXPECT_EQ(listing(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRunKeepsOutput,
    ::testing::Values(
        FailedRun{"ParseFailsZmap", "", {"empty.kmap"}, false, 4, kParseFailed},
        FailedRun{"ParseFailsHeader", "", {"empty.kmap", "good.kmap"}, true, 4, kParseFailed},
        FailedRun{"WriteRefusedZmap", kNoFileWrites, {"good.kmap"}, false, 5, kGenerateFailed},
        FailedRun{"WriteRefusedHeader", kNoFileWrites, {"good.kmap"}, true, 5, kGenerateFailed},
        // Part of the output reaches the disk before the write fails.
        FailedRun{"WriteStopsMidwayZmap", kShortFileWrites, {"big.kmap"}, false, 5,
                  kGenerateFailed},
        FailedRun{"WriteStopsMidwayHeader", kShortFileWrites, {"big.kmap"}, true, 5,
                  kGenerateFailed},
        // The same limit with its signal at the default action, as a shell
        // started it: the run must not be killed by it.
        FailedRun{"FileSizeLimitZmap", kFileSizeLimit, {"big.kmap"}, false, 5, kGenerateFailed},
        FailedRun{"FileSizeLimitHeader", kFileSizeLimit, {"big.kmap"}, true, 5, kGenerateFailed}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Successful runs.

TEST(OutputReplacement, ExistingFileReplacedWhole)
{
    TempDir dir;
    writeFixtures(dir);
    const std::string out = dir.write("out.zmap", kPrevious + kPrevious);
    const auto before = listing(dir.path());
    const RunResult r = runKeyconv({"example.kmap", "out.zmap"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(out), examples::kExampleZmap);
    EXPECT_EQ(listing(dir.path()), before) << "no temporary file may be left behind";
}

// Devices are written directly and stay devices. The null and full devices
// are private copies in the test's directory (see device_nodes.h).
struct DeviceCase {
    const char *name;
    std::vector<std::string> args; // the output is "device"
    devices::Kind kind;
    int status;
    std::string err;
};

void PrintTo(const DeviceCase &c, std::ostream *os) { *os << c.name; }

class DeviceOutput : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceOutput, WrittenDirectly)
{
    const DeviceCase &c = GetParam();
    TempDir dir;
    writeFixtures(dir);
    ASSERT_TRUE(devices::make(dir.file("device"), c.kind));
    const auto before = listing(dir.path());
    std::vector<std::string> args = c.args;
    args.push_back("device");
    const RunResult r = runKeyconv(args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(devices::isCharacterDevice(dir.file("device")));
    EXPECT_EQ(listing(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceOutput,
    ::testing::Values(
        DeviceCase{"NullZmap", {"good.kmap"}, devices::Kind::Null, 0, ""},
        DeviceCase{"NullHeader", {"--header", "good.kmap"}, devices::Kind::Null, 0, ""},
        DeviceCase{"NullWithWarnings", {"warn.kmap"}, devices::Kind::Null, 0,
                   "Warning: keymap file 'warn.kmap', line 3: symbol could not be parsed: bogus\n"
                   "\nParsing the specified keymap(s) produced 1 warning(s).\n"
                   "Your generated zmap might not be complete.\n"},
        DeviceCase{"FullZmap", {"good.kmap"}, devices::Kind::Full, 5, kGenerateFailed},
        DeviceCase{"FullHeader", {"--header", "good.kmap"}, devices::Kind::Full, 5, kGenerateFailed},
        DeviceCase{"FullLargeZmap", {"big.kmap"}, devices::Kind::Full, 5, kGenerateFailed}),
    [](const auto &info) { return std::string(info.param.name); });

// A pipe gets the bytes as they are written and stays a pipe.
TEST(PipeOutput, WrittenDirectly)
{
    TempDir dir;
    writeFixtures(dir);
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    // The shell's own open of the pipe returns once cat reads it, so the
    // reader is there before keyconv starts.
    const RunResult r = runProgram(
        "/bin/sh",
        {"-c", "cat pipe > received & exec 3>pipe; \"$0\" \"$@\"; status=$?; exec 3>&-; wait; exit $status",
         KEYCONV_BINARY, "example.kmap", "pipe"},
        dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("received")), examples::kExampleZmap);
    const auto st = lstatOf(dir.file("pipe"));
    ASSERT_TRUE(st);
    EXPECT_TRUE(S_ISFIFO(st->st_mode));
}

// A named pipe that nobody reads is no place to write to: the run must not
// wait for a reader for ever. (The time limit only ends a run that hangs.)
TEST(PipeOutput, WithoutReaderIsNotWritable)
{
    TempDir dir;
    writeFixtures(dir);
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    if (::access("/usr/bin/timeout", X_OK) != 0)
        GTEST_SKIP() << "needs timeout(1) to end a run that hangs";
    const RunResult r = runProgram("/usr/bin/timeout", {"-s", "KILL", "120", KEYCONV_BINARY, "warn.kmap", "pipe"},
                                   dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Could not write to 'pipe'.\n");
}

// ---------------------------------------------------------------------------
// Symbolic links: the file the link reaches is replaced, the link stays.

struct LinkCase {
    const char *name;
    std::string link_text; // what out.zmap points to; "@" stands for the directory
    std::string target;    // the file finally reached, relative to the directory
    bool target_exists;
    std::vector<std::pair<std::string, std::string>> more_links = {};
};

void PrintTo(const LinkCase &c, std::ostream *os) { *os << c.name; }

class LinkedOutput : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override
    {
        writeFixtures(dir);
        const LinkCase &c = GetParam();
        fs::create_directories(dir.file("sub"));
        if (c.target_exists) {
            dir.write(c.target, kPrevious);
            ::chmod(dir.file(c.target).c_str(), 0604);
        }
        for (const auto &[name, text] : c.more_links)
            fs::create_symlink(text, dir.file(name));
        link_text = c.link_text;
        if (link_text.front() == '@')
            link_text = dir.path() + link_text.substr(1);
        fs::create_symlink(link_text, dir.file("out.zmap"));
    }

    void expectLinkKept()
    {
        const auto st = lstatOf(dir.file("out.zmap"));
        ASSERT_TRUE(st);
        EXPECT_TRUE(S_ISLNK(st->st_mode));
        EXPECT_EQ(fs::read_symlink(dir.file("out.zmap")).string(), link_text);
    }

    TempDir dir;
    std::string link_text;
};

TEST_P(LinkedOutput, TargetReplaced)
{
    const LinkCase &c = GetParam();
    auto expected_top = listing(dir.path());
    auto expected_sub = listing(dir.file("sub"));
    if (!c.target_exists) {
        const fs::path target(c.target);
        auto &names = target.has_parent_path() ? expected_sub : expected_top;
        names.push_back(target.filename().string());
        std::sort(names.begin(), names.end());
    }
    const RunResult r = runKeyconv({"example.kmap", "out.zmap"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    expectLinkKept();
    EXPECT_EQ(readFile(dir.file(c.target)), examples::kExampleZmap);
    const mode_t umask_now = ::umask(0);
    ::umask(umask_now);
    EXPECT_EQ(permissions(dir.file(c.target)), c.target_exists ? mode_t(0604) : (0666 & ~umask_now));
    EXPECT_EQ(listing(dir.path()), expected_top);
    EXPECT_EQ(listing(dir.file("sub")), expected_sub);
}

TEST_P(LinkedOutput, FailureLeavesTargetAsItWas)
{
    const LinkCase &c = GetParam();
    const RunResult r = runKeyconv({"empty.kmap", "out.zmap"}, dir.path());
    EXPECT_EQ(r.status, 4);
    expectLinkKept();
    if (c.target_exists)
        EXPECT_EQ(readFile(dir.file(c.target)), kPrevious);
    else
        EXPECT_FALSE(fileExists(dir.file(c.target)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedOutput,
    ::testing::Values(LinkCase{"Relative", "real.zmap", "real.zmap", true},
                      LinkCase{"Dangling", "real.zmap", "real.zmap", false},
                      LinkCase{"IntoSubdirectory", "sub/real.zmap", "sub/real.zmap", true},
                      LinkCase{"DanglingIntoSubdirectory", "sub/real.zmap", "sub/real.zmap", false},
                      LinkCase{"Absolute", "@/sub/real.zmap", "sub/real.zmap", true},
                      LinkCase{"Chain", "middle", "sub/real.zmap", true, {{"middle", "sub/real.zmap"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Permission bits.

struct ModeCase {
    const char *name;
    std::string umask;            // octal, for the shell
    std::optional<mode_t> before; // mode of an existing output, if any
    mode_t expected;
};

void PrintTo(const ModeCase &c, std::ostream *os) { *os << c.name; }

class OutputMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OutputMode, Kept)
{
    const ModeCase &c = GetParam();
    TempDir dir;
    writeFixtures(dir);
    const std::string out = dir.file("out.zmap");
    if (c.before) {
        dir.write("out.zmap", kPrevious);
        ASSERT_EQ(::chmod(out.c_str(), *c.before), 0);
    }
    for (bool header : {false, true}) {
        std::vector<std::string> args = {"good.kmap", "out.zmap"};
        if (header)
            args.insert(args.begin(), "--header");
        const RunResult r = runAfter("umask " + c.umask, args, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(permissions(out), c.expected) << std::oct << permissions(out);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputMode,
    ::testing::Values(ModeCase{"NewUmask022", "022", std::nullopt, 0644},
                      ModeCase{"NewUmask077", "077", std::nullopt, 0600},
                      ModeCase{"NewUmask000", "000", std::nullopt, 0666},
                      ModeCase{"NewUmask027", "027", std::nullopt, 0640},
                      ModeCase{"Existing0600", "000", 0600, 0600},
                      ModeCase{"Existing0664", "077", 0664, 0664},
                      ModeCase{"Existing0604", "022", 0604, 0604},
                      ModeCase{"Existing0755", "077", 0755, 0755}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// An input named as the output is read before it is replaced.

struct SelfCase {
    const char *name;
    std::vector<std::string> args; // "self.kmap" is both an input and the output
    std::vector<std::string> reference; // the same run on a copy
    int status;
};

void PrintTo(const SelfCase &c, std::ostream *os) { *os << c.name; }

class InputAsOutput : public ::testing::TestWithParam<SelfCase> {};

TEST_P(InputAsOutput, ConvertsOriginalBytes)
{
    const SelfCase &c = GetParam();
    TempDir dir;
    writeFixtures(dir);
    const std::string source = examples::kExampleKmap + "keycode 2 = Tab\n";
    dir.write("self.kmap", source);
    dir.write("copy.kmap", source);
    const RunResult r = runKeyconv(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
        EXPECT_EQ(readFile(dir.file("self.kmap")), source);
        return;
    }
    const RunResult ref = runKeyconv(c.reference, dir.path());
    ASSERT_EQ(ref.status, 0) << ref.err;
    EXPECT_EQ(readFile(dir.file("self.kmap")), readFile(dir.file("ref.out")));
    EXPECT_NE(readFile(dir.file("self.kmap")), source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputAsOutput,
    ::testing::Values(
        SelfCase{"Zmap", {"self.kmap", "self.kmap"}, {"copy.kmap", "ref.out"}, 0},
        SelfCase{"Header", {"--header", "self.kmap", "self.kmap"}, {"--header", "copy.kmap", "ref.out"}, 0},
        SelfCase{"AmongOthers", {"good.kmap", "self.kmap", "self.kmap"}, {"good.kmap", "copy.kmap", "ref.out"}, 0},
        SelfCase{"ParseFails", {"empty.kmap", "self.kmap", "self.kmap"}, {}, 4}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// No temporary file can be made beside the output: it is written in place.

TEST(InPlaceOutput, NoSpareDescriptorForATemporary)
{
#ifdef KEYCONV_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime needs spare descriptors for its own checks";
#endif
    TempDir dir;
    writeFixtures(dir);
    const std::string out = dir.write("out.zmap", kPrevious + kPrevious);
    const ino_t inode = inodeOf(out);
    const auto before = listing(dir.path());
    const RunResult r = runAfter(kNoSpareDescriptors, {"example.kmap", "out.zmap"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(out), examples::kExampleZmap);
    EXPECT_EQ(inodeOf(out), inode) << "written in place, not replaced";
    EXPECT_EQ(listing(dir.path()), before);
}

// The new file is on the device before it takes the output's name, and the
// rename after it: after a power cut the name holds the old output or the
// whole new one, never an empty or partial file. Seen with strace(1): the
// system calls in their order, with the descriptors they work on.
TEST(Durability, SyncedBeforeAndAfterTheRename)
{
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "needs strace(1)";
    for (const bool existing : {false, true}) {
        TempDir dir;
        writeFixtures(dir);
        if (existing)
            dir.write("out.zmap", kPrevious);
        // The leak check of a sanitized build cannot run under ptrace; this
        // test looks at the system calls, not at leaks.
        const RunResult r = runProgram(
            "/usr/bin/strace",
            {"-o", "trace", "-e", "trace=openat,fsync,fdatasync,rename,renameat,renameat2", "-E",
             "ASAN_OPTIONS=detect_leaks=0", KEYCONV_BINARY, "example.kmap", "out.zmap"},
            dir.path());
        if (r.status != 0 && r.err.find("strace:") != std::string::npos)
            GTEST_SKIP() << "strace cannot trace here: " << r.err;
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(dir.file("out.zmap")), examples::kExampleZmap);
        // The calls that matter, each with the file it works on.
        std::string temporary_fd, directory_fd;
        std::vector<std::string> calls;
        std::istringstream trace(readFile(dir.file("trace")));
        for (std::string line; std::getline(trace, line);) {
            const std::string result = line.substr(line.rfind("= ") + 2);
            if (line.starts_with("openat(") && line.find("\".out.zmap.") != std::string::npos)
                temporary_fd = result.substr(0, result.find(' '));
            else if (line.starts_with("openat(")
                     && line.find("\".\", O_RDONLY") != std::string::npos
                     && line.find("O_DIRECTORY") != std::string::npos)
                directory_fd = result.substr(0, result.find(' '));
            else if (line.starts_with("fsync(") || line.starts_with("fdatasync(")) {
                const std::size_t open = line.find('(') + 1;
                calls.push_back("sync " + line.substr(open, line.find(')') - open));
            }
            else if (line.starts_with("rename"))
                calls.push_back("rename");
        }
        ASSERT_FALSE(temporary_fd.empty());
        ASSERT_FALSE(directory_fd.empty());
        EXPECT_EQ(calls, (std::vector<std::string>{"sync " + temporary_fd, "rename", "sync " + directory_fd}))
            << (existing ? "existing output" : "new output");
    }
}

// ---------------------------------------------------------------------------
// Cases that need an unprivileged process.

class Unprivileged : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFixtures(dir);
        fs::permissions(dir.path(), fs::perms(0755));
        // Both ways the cases run it: directly, and from a shell that sets up
        // the process first.
        for (const std::string setup : {"", ":"}) {
            const auto probe = keyconv.run({}, dir.path(), setup);
            if (!probe)
                GTEST_SKIP() << keyconv.reason();
            ASSERT_EQ(probe->status, 1) << probe->err;
        }
    }

    // Runs keyconv unprivileged, after the shell commands in `setup` if any.
    std::optional<RunResult> run(const std::vector<std::string> &args, const std::string &setup = "")
    {
        return keyconv.run(args, dir.path(), setup);
    }

    std::string readOnlyDirectory()
    {
        const std::string ro = dir.file("ro");
        fs::create_directories(ro);
        return ro;
    }

    TempDir dir;
    testsupport::UnprivilegedKeyconv keyconv;
};

// The output cannot be created: status 3 before any input is read, so the
// warnings of warn.kmap never appear.
TEST_F(Unprivileged, MissingOutputInReadOnlyDirectory)
{
    const std::string ro = readOnlyDirectory();
    fs::permissions(ro, fs::perms(0555));
    const auto r = run({"warn.kmap", "ro/out.zmap"});
    if (!r)
        GTEST_SKIP() << keyconv.reason();
    EXPECT_EQ(r->status, 3);
    EXPECT_EQ(r->err, "Could not write to 'ro/out.zmap'.\n");
    EXPECT_FALSE(fileExists(dir.file("ro/out.zmap")));
}

TEST_F(Unprivileged, ReadOnlyOutputFile)
{
    const std::string out = dir.write("out.zmap", kPrevious);
    fs::permissions(out, fs::perms(0444));
    const auto r = run({"empty.kmap", "out.zmap"});
    if (!r)
        GTEST_SKIP() << keyconv.reason();
    EXPECT_EQ(r->status, 3);
    EXPECT_EQ(r->err, "Could not write to 'out.zmap'.\n");
    EXPECT_EQ(readFile(out), kPrevious);
}

TEST_F(Unprivileged, WritableFileInReadOnlyDirectoryWrittenInPlace)
{
    const std::string ro = readOnlyDirectory();
    const std::string out = dir.write("ro/out.zmap", kPrevious + kPrevious);
    fs::permissions(out, fs::perms(0666));
    fs::permissions(ro, fs::perms(0555));
    const ino_t inode = inodeOf(out);
    const auto r = run({"example.kmap", "ro/out.zmap"});
    if (!r)
        GTEST_SKIP() << keyconv.reason();
    EXPECT_EQ(r->status, 0) << r->err;
    EXPECT_EQ(readFile(out), examples::kExampleZmap);
    EXPECT_EQ(inodeOf(out), inode);
    EXPECT_EQ(permissions(out), mode_t(0666));
    EXPECT_EQ(listing(ro), std::vector<std::string>{"out.zmap"});
}

TEST_F(Unprivileged, WritableFileInReadOnlyDirectoryKeptOnParseFailure)
{
    const std::string ro = readOnlyDirectory();
    const std::string out = dir.write("ro/out.zmap", kPrevious);
    fs::permissions(out, fs::perms(0666));
    fs::permissions(ro, fs::perms(0555));
    const auto r = run({"empty.kmap", "ro/out.zmap"});
    if (!r)
        GTEST_SKIP() << keyconv.reason();
    EXPECT_EQ(r->status, 4);
    EXPECT_EQ(r->err, kParseFailed);
    EXPECT_EQ(readFile(out), kPrevious);
}

// Written in place, an output is touched only when its old bytes can be put
// back: they must be readable, and the new output must fit the file size
// limit. Otherwise the run fails before it touches the file, and says why.
struct InPlaceRefusal {
    const char *name;
    std::string old_bytes;
    mode_t mode;
    std::vector<std::string> inputs;
    std::string setup;
    std::string why;
};

void PrintTo(const InPlaceRefusal &c, std::ostream *os) { *os << c.name; }

// 100 keys in 200 columns: 20,000 records, a header of about 1 MB.
std::string hugeKmap()
{
    std::string text = "keymaps 0-199\n";
    for (int k = 1; k <= 100; ++k) {
        text += "keycode " + std::to_string(k) + " =";
        for (int c = 0; c < 200; ++c)
            text += " a";
        text += "\n";
    }
    return text;
}

class UnprivilegedInPlace : public Unprivileged,
                            public ::testing::WithParamInterface<InPlaceRefusal> {};

TEST_P(UnprivilegedInPlace, RefusedBeforeTheFileIsTouched)
{
    const InPlaceRefusal &c = GetParam();
    dir.write("huge.kmap", hugeKmap());
    const std::string ro = readOnlyDirectory();
    const std::string out = dir.write("ro/out.zmap", c.old_bytes);
    ASSERT_EQ(::chmod(out.c_str(), c.mode), 0);
    fs::permissions(ro, fs::perms(0555));
    std::vector<std::string> args = c.inputs;
    args.push_back("ro/out.zmap");
    const auto r = run(args, c.setup);
    if (!r)
        GTEST_SKIP() << keyconv.reason();
    EXPECT_EQ(r->status, 5);
    EXPECT_EQ(r->err, "The output 'ro/out.zmap' cannot be replaced, and writing it in place " + c.why
                          + "; it was left as it was.\n" + kGenerateFailed);
    ::chmod(out.c_str(), 0644);
    EXPECT_EQ(readFile(out), c.old_bytes);
    EXPECT_EQ(listing(ro), std::vector<std::string>{"out.zmap"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnprivilegedInPlace,
    ::testing::Values(
        // Write-only: nothing read back could be put back.
        InPlaceRefusal{"WriteOnlyFile", kPrevious, 0222, {"example.kmap"}, "",
                       "needs its old bytes to be readable"},
        // A new output larger than the limit (512 bytes or more).
        InPlaceRefusal{"NewOutputPastTheFileSizeLimit", kPrevious, 0666, {"big.kmap"}, kShortFileWrites,
                       "would pass the file size limit"},
        // Old file and new output both larger than the limit of 200 KB.
        // The old file and the new output (1 MB) both larger than the limit
        // (400 blocks: 200 or 400 KB, as the shell counts them).
        InPlaceRefusal{"PastTheFileSizeLimit", std::string(405 * 1024, 'o'), 0666,
                       {"--header", "huge.kmap"}, "trap '' XFSZ; ulimit -f 400",
                       "would pass the file size limit"}),
    [](const auto &info) { return std::string(info.param.name); });

// Written in place, the run keeps only the old bytes that the new output
// covers: an old output of 3 GB costs no memory, and a run under a limit of
// 1 GB of address space succeeds.
TEST_F(Unprivileged, HugeOldOutputWrittenInPlaceCostsNoMemory)
{
#ifdef KEYCONV_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime cannot start under an address space limit";
#endif
    const std::string ro = readOnlyDirectory();
    const std::string out = dir.write("ro/out.zmap", "");
    // Sparse: it takes no room on the disk.
    ASSERT_EQ(::truncate(out.c_str(), off_t(3) << 30), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
    fs::permissions(ro, fs::perms(0555));
    const auto r = run({"example.kmap", "ro/out.zmap"}, "ulimit -v 1000000");
    if (!r)
        GTEST_SKIP() << keyconv.reason();
    EXPECT_EQ(r->status, 0) << r->err;
    EXPECT_EQ(r->err, "");
    const auto st = lstatOf(out);
    ASSERT_TRUE(st);
    ASSERT_EQ(std::size_t(st->st_size), examples::kExampleZmap.size());
    EXPECT_EQ(readFile(out), examples::kExampleZmap);
}

// Another user's writable file in a shared sticky directory: a temporary
// file can be made there but not renamed over that file. The file is written
// in place instead, and the temporary goes.
TEST_F(Unprivileged, OtherUsersFileInStickyDirectoryWrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a file of another user than the one keyconv runs as: run as root";
    const std::string sticky = dir.file("sticky");
    fs::create_directories(sticky);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string out = dir.write("sticky/out.zmap", kPrevious + kPrevious);
    fs::permissions(out, fs::perms(0666));
    const ino_t inode = inodeOf(out);
    const auto r = run({"example.kmap", "sticky/out.zmap"});
    if (!r)
        GTEST_SKIP() << keyconv.reason();
    EXPECT_EQ(r->status, 0) << r->err;
    EXPECT_EQ(r->err, "");
    EXPECT_EQ(readFile(out), examples::kExampleZmap);
    EXPECT_EQ(inodeOf(out), inode);
    EXPECT_EQ(listing(sticky), std::vector<std::string>{"out.zmap"});
}

// A file mounted over the output name (as containers bind-mount single
// files) cannot be renamed over either; it is written in place.
TEST(InPlaceOutput, BindMountedFile)
{
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "needs root and unshare(1) for a private bind mount";
    TempDir dir;
    writeFixtures(dir);
    const std::string mounted = dir.write("mounted.zmap", kPrevious + kPrevious);
    dir.write("out.zmap", kPrevious);
    // The mount lives in a mount namespace of its own and ends with the run.
    const RunResult r = runProgram(
        "/usr/bin/unshare",
        {"-m", "/bin/sh", "-c", "mount --bind mounted.zmap out.zmap || exit 99\nexec \"$0\" \"$@\"",
         KEYCONV_BINARY, "example.kmap", "out.zmap"},
        dir.path());
    if (r.status == 99 || r.err.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no bind mount here: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(mounted), examples::kExampleZmap);
    EXPECT_EQ(readFile(dir.file("out.zmap")), kPrevious);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"big.kmap", "compose.kmap", "empty.kmap",
                                                             "example.kmap", "good.kmap", "mounted.zmap",
                                                             "out.zmap", "warn.kmap"}));
}

// ---------------------------------------------------------------------------
// The process that the run starts in.

// Started with standard descriptors closed, the output would get one of their
// numbers and the warnings would be written into it.
struct ClosedCase {
    const char *name;
    std::string setup;
};

void PrintTo(const ClosedCase &c, std::ostream *os) { *os << c.name; }

class ClosedStandardDescriptors : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStandardDescriptors, WarningsNeverReachTheOutput)
{
    TempDir dir;
    writeFixtures(dir);
    const RunResult reference = runKeyconv({"warn.kmap", "reference.zmap"}, dir.path());
    ASSERT_EQ(reference.status, 0);
    const std::string out = dir.write("out.zmap", kPrevious);
    // Another name of the old output shows what was written into that file.
    ASSERT_EQ(::link(out.c_str(), dir.file("old.zmap").c_str()), 0);

    const RunResult r = runAfter(GetParam().setup, {"warn.kmap", "out.zmap"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(out), readFile(dir.file("reference.zmap")));
    EXPECT_EQ(readFile(dir.file("old.zmap")), kPrevious);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedStandardDescriptors,
    ::testing::Values(ClosedCase{"InputAndError", "exec 0<&- 2>&-"},
                      ClosedCase{"OutputAndError", "exec 1>&- 2>&-"},
                      ClosedCase{"All", "exec 0<&- 1>&- 2>&-"}),
    [](const auto &info) { return std::string(info.param.name); });

// Standard error is a pipe that nobody reads any more (`keyconv ... 2>&1 |
// head -1` once head has ended): the warnings are lost, the run is not.
TEST(ClosedStandardError, WarningsDroppedAndTheRunGoesOn)
{
    TempDir dir;
    writeFixtures(dir);
    const RunResult reference = runKeyconv({"warn.kmap", "reference.zmap"}, dir.path());
    ASSERT_EQ(reference.status, 0);
    const RunResult r = runAfter(
        "mkfifo err.fifo && exec 3<>err.fifo 2>err.fifo 3<&- && rm err.fifo",
        {"warn.kmap", "out.zmap"}, dir.path());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir.file("out.zmap")), readFile(dir.file("reference.zmap")));
}

// ---------------------------------------------------------------------------
// Other processes at work on the same names while a run reads its input. The
// run is held at that point by an input that the test feeds.

// A run on the input "feed.kmap" in `dir`, which the test feeds. Once
// reading() is true the run has opened its output and not yet written it; it
// goes on as the test feeds it more, and finish() ends its input.
class FedRun {
public:
    // `options` gives the signal set-up; the working directory is `dir`.
    FedRun(const TempDir &dir, const std::string &output, ChildOptions options = {})
        : m_feed(dir.file("feed.kmap")),
          m_child(KEYCONV_BINARY, {"feed.kmap", output}, inside(dir, std::move(options)))
    {
    }
    bool reading() { return m_feed.valid() && m_feed.waitUntilReading(m_child); }
    bool feed(std::string_view text) { return m_feed.write(text, m_child); }
    // Waits until the run has handled everything fed so far.
    bool caughtUp() { return m_child.waitUntilSleeping(); }
    bool kill(int sig) const { return m_child.kill(sig); }
    RunResult finish()
    {
        m_feed.close();
        return m_child.finish();
    }

private:
    static ChildOptions inside(const TempDir &dir, ChildOptions o)
    {
        o.cwd = dir.path();
        return o;
    }

    FeedPipe m_feed;
    Child m_child;
};

// Someone swaps a part of the output path between the open and the
// replacement. Whatever the run does to its output happens in the directory it
// opened; a file that the new path reaches is never touched.
struct SwapCase {
    const char *name;
    std::string output;                       // as given to the run
    std::function<void(const TempDir &)> swap; // done while the run reads
    std::string written;                      // where the new output then is
};

void PrintTo(const SwapCase &c, std::ostream *os) { *os << c.name; }

class SwappedWhileReading : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwappedWhileReading, VictimUntouched)
{
    const SwapCase &c = GetParam();
    TempDir dir;
    writeFixtures(dir);
    dir.write("d/out.zmap", kPrevious);
    ::chmod(dir.file("d/out.zmap").c_str(), 0666);
    const std::string victim = dir.write("victim/out.zmap", "not yours\n");
    ::chmod(victim.c_str(), 0600);

    FedRun run(dir, c.output);
    ASSERT_TRUE(run.reading());
    c.swap(dir);
    ASSERT_TRUE(run.feed(examples::kExampleKmap));
    const RunResult r = run.finish();

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(victim), "not yours\n");
    EXPECT_EQ(permissions(victim), mode_t(0600));
    EXPECT_EQ(listing(dir.file("victim")), std::vector<std::string>{"out.zmap"});
    EXPECT_EQ(readFile(dir.file(c.written)), examples::kExampleZmap);
    EXPECT_EQ(permissions(dir.file(c.written)), mode_t(0666));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwappedWhileReading,
    ::testing::Values(
        SwapCase{"Directory", "d/out.zmap",
                 [](const TempDir &dir) {
                     fs::rename(dir.file("d"), dir.file("opened"));
                     fs::create_directory_symlink("victim", dir.file("d"));
                 },
                 "opened/out.zmap"},
        SwapCase{"NameForLink", "d/out.zmap",
                 [](const TempDir &dir) {
                     fs::rename(dir.file("d/out.zmap"), dir.file("opened.zmap"));
                     fs::create_symlink("../victim/out.zmap", dir.file("d/out.zmap"));
                 },
                 "d/out.zmap"}),
    [](const auto &info) { return std::string(info.param.name); });

// The name reaches a file that no directory entry names any more: a
// descriptor of a deleted file held by another process, through its /proc
// link. There is nothing the output could be put in place of, and the
// descriptor is not the run's own to write through; the link must not be
// replaced instead.
TEST(OutputIdentity, NameReachingNoEntryIsNotWritable)
{
    TempDir dir;
    writeFixtures(dir);
    const RunResult r = runAfter(
        "exec 3>gone.zmap && rm gone.zmap && sleep 600 & holder=$!\n"
        "ln -s /proc/$holder/fd/3 out.zmap\n"
        "\"$0\" \"$@\"; status=$?; kill $holder; exit $status",
        {"example.kmap", "out.zmap"}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Could not write to 'out.zmap'.\n");
    const auto st = lstatOf(dir.file("out.zmap"));
    ASSERT_TRUE(st);
    EXPECT_TRUE(S_ISLNK(st->st_mode));
}

// ---------------------------------------------------------------------------
// A name that reaches one of the run's own descriptors is written through it
// as a stream, at its offset and in its mode, as cat would: never replaced.

struct StreamCase {
    const char *name;
    std::string script; // a shell script; k runs keyconv and keeps its status
    int status;
    std::string shown; // what the script's last command, cat, prints
};

void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

class DescriptorOutput : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DescriptorOutput, WrittenThroughTheDescriptor)
{
    const StreamCase &c = GetParam();
    TempDir dir;
    writeFixtures(dir);
    const RunResult r = runProgram(
        "/bin/sh", {"-c", "K=$0; k() { \"$K\" \"$@\"; echo $? > status; }\n" + c.script, KEYCONV_BINARY},
        dir.path());
    EXPECT_EQ(readFile(dir.file("status")), std::to_string(c.status) + "\n") << r.err;
    EXPECT_EQ(r.out, c.shown);
}

const std::string kWarning = "Warning: keymap file 'w.kmap', line 4: symbol could not be parsed: bogus\n"
                             "\nParsing the specified keymap(s) produced 1 warning(s).\n"
                             "Your generated zmap might not be complete.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorOutput,
    ::testing::Values(
        StreamCase{"AppendedToALog",
                   "echo 'log line 1' > log.txt; k example.kmap /dev/stdout >> log.txt; cat log.txt", 0,
                   "log line 1\n" + examples::kExampleZmap},
        StreamCase{"BetweenTheLinesOfAGroup",
                   "{ echo '// top'; k --header example.kmap /dev/stdout; echo '// end'; } > grp.h; cat grp.h",
                   0, "// top\n" + examples::kExampleHeader + "// end\n"},
        StreamCase{"AtTheOffset", "{ printf abc; k example.kmap /dev/stdout; printf xyz; } > f; cat f", 0,
                   "abc" + examples::kExampleZmap + "xyz"},
        StreamCase{"DevFd", "exec 3> f; printf abc >&3; k example.kmap /dev/fd/3; cat f", 0,
                   "abc" + examples::kExampleZmap},
        StreamCase{"ProcSelfFd", "echo log > f; k example.kmap /proc/self/fd/1 >> f; cat f", 0,
                   "log\n" + examples::kExampleZmap},
        StreamCase{"LinkToStandardOutput",
                   "ln -s /dev/stdout out.zmap; echo log > f; k example.kmap out.zmap >> f; cat f", 0,
                   "log\n" + examples::kExampleZmap},
        // The warnings come first, on the same descriptor.
        StreamCase{"StandardErrorAfterTheWarnings",
                   "echo 'keycode 2 = bogus' | cat example.kmap - > w.kmap; echo log > f;"
                   " k w.kmap /dev/stderr 2>> f; cat f",
                   0, "log\n" + kWarning + examples::kExampleZmap},
        // A file this process only holds; it has no name any more.
        StreamCase{"DeletedFile", "exec 3<> gone; rm gone; k example.kmap /proc/self/fd/3; cat /proc/self/fd/3",
                   0, examples::kExampleZmap},
        // A failed parse writes nothing; a failed write cannot be undone.
        StreamCase{"FailedParseWritesNothing", "{ echo top; k empty.kmap /dev/stdout; echo end; } > f; cat f",
                   4, "top\nend\n"},
        StreamCase{"FailedWriteLeavesWhatItWrote",
                   "{ echo top; ulimit -f 1; trap '' XFSZ; k big.kmap /dev/stdout; } > f;"
                   " head -c 4 f; [ $(wc -c < f) -gt 4 ] && echo more",
                   5, "top\nmore\n"},
        // Open for reading only: nothing can be written through it.
        StreamCase{"ReadOnlyDescriptor", "echo keep > f; k example.kmap /dev/fd/3 3< f; cat f", 3, "keep\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// A run creates its output's name only when the output is complete, so a
// failed run never removes a file under that name: if another run has
// meanwhile put its own output there, it stays.
TEST(ConcurrentRuns, FailedRunKeepsWhatAnotherRunWrote)
{
    TempDir dir;
    writeFixtures(dir);
    FedRun failing(dir, "out.zmap");
    ASSERT_TRUE(failing.reading());
    ASSERT_FALSE(fileExists(dir.file("out.zmap")));

    const RunResult other = runKeyconv({"example.kmap", "out.zmap"}, dir.path());
    ASSERT_EQ(other.status, 0) << other.err;
    const RunResult r = failing.finish(); // nothing but comments: no key
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "Parsing kmap 'feed.kmap' failed.\n");
    EXPECT_EQ(readFile(dir.file("out.zmap")), examples::kExampleZmap);
}

// ---------------------------------------------------------------------------
// Signals that end a run.

// Ended by a signal while it reads, a run leaves the output as it was (a new
// one is removed again) and ends by the same signal, as its caller expects:
// every signal whose default action ends a process, those sent from outside
// and those of a fault alike.
struct SignalCase {
    std::string name;
    int sig;
    bool existing; // the output existed before the run
};

void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }

class SignalWhileReading : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalWhileReading, OutputAsBefore)
{
    const SignalCase &c = GetParam();
    TempDir dir;
    writeFixtures(dir);
    if (c.existing)
        dir.write("out.zmap", kPrevious);
    auto before = listing(dir.path());
    before.push_back("feed.kmap");
    std::sort(before.begin(), before.end());
    FedRun run(dir, "out.zmap");
    ASSERT_TRUE(run.reading());
    ASSERT_TRUE(run.feed(examples::kExampleKmap));
    ASSERT_TRUE(run.kill(c.sig));
    const RunResult r = run.finish();

    EXPECT_EQ(r.signal, c.sig);
    if (c.existing)
        EXPECT_EQ(readFile(dir.file("out.zmap")), kPrevious);
    else
        EXPECT_FALSE(fileExists(dir.file("out.zmap")));
    EXPECT_EQ(listing(dir.path()), before);
}

// SIGKILL cannot be handled: what it leaves is at most the run's hidden
// temporary file, never an empty or partial file under the output's name.
TEST(KilledRun, LeavesNoPartialOutput)
{
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing output" : "new output");
        TempDir dir;
        writeFixtures(dir);
        if (existing)
            dir.write("out.h", kPrevious);
        FedRun run(dir, "out.h");
        ASSERT_TRUE(run.reading());
        ASSERT_TRUE(run.feed(examples::kExampleKmap));
        ASSERT_TRUE(run.caughtUp());
        ASSERT_TRUE(run.kill(SIGKILL));
        EXPECT_EQ(run.finish().signal, SIGKILL);
        if (existing)
            EXPECT_EQ(readFile(dir.file("out.h")), kPrevious);
        else
            EXPECT_FALSE(fileExists(dir.file("out.h")));
        for (const std::string &name : listing(dir.path()))
            EXPECT_TRUE(name == "out.h" || name.rfind(".out.h.", 0) == 0 || name.find(".kmap") != std::string::npos)
                << name;
    }
}

// Signals whose default action ends the process: from outside, then those
// of faults. SIGPIPE and SIGXFSZ are ignored on purpose.
const int kEndingSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                              SIGALRM,   SIGVTALRM, SIGXCPU, SIGPROF, SIGPOLL, SIGPWR,
                              SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP};

std::vector<SignalCase> signalCases()
{
    std::vector<SignalCase> cases;
    for (const int sig : kEndingSignals) {
        const std::string name = sigabbrev_np(sig);
        cases.push_back({name + "New", sig, false});
        cases.push_back({name + "Existing", sig, true});
    }
    cases.push_back({"RealTimeExisting", SIGRTMIN + 1, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalWhileReading, ::testing::ValuesIn(signalCases()),
                         [](const auto &info) { return info.param.name; });

// A signal that was ignored when the run started (nohup, a background job)
// stays ignored: the run goes on to the end.
TEST(SignalIgnoredAtStart, StaysIgnored)
{
    TempDir dir;
    writeFixtures(dir);
    ChildOptions options;
    // From outside, a real-time one and one that a fault raises too: the
    // handler goes in and out again for each of them.
    options.ignored_signals = {SIGHUP, SIGINT, SIGRTMIN + 1, SIGABRT};
    FedRun run(dir, "out.zmap", options);
    ASSERT_TRUE(run.reading());
    for (const int sig : options.ignored_signals)
        ASSERT_TRUE(run.kill(sig)) << "signal " << sig;
    ASSERT_TRUE(run.feed(examples::kExampleKmap));
    const RunResult r = run.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("out.zmap")), examples::kExampleZmap);
}

// An ignored signal never counts as one waiting to end the run, also when it
// comes while the signals are held off (the kernel keeps a blocked signal
// pending even when it is ignored).
TEST(SignalIgnoredAtStart, NeverPending)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGHUP, SIG_IGN);
        keyconv::termination::installHandlers();
        keyconv::termination::Block block;
        ::raise(SIGHUP);
        ::_exit(keyconv::termination::pending() ? 1 : 0);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "wait status " << st;
}

// A launcher may leave signals blocked, or even pending, when it starts the
// run. The run starts from a known signal mask: a signal that is pending ends
// it at once, as if it had just arrived, and one that comes later ends it as
// usual; neither may turn into a failed write.
struct LauncherCase {
    const char *name;
    std::vector<int> blocked;
    std::vector<int> pending;
    int sent_while_reading; // 0: none
    int ended_by;
};

void PrintTo(const LauncherCase &c, std::ostream *os) { *os << c.name; }

class LauncherSignalMask : public ::testing::TestWithParam<LauncherCase> {};

TEST_P(LauncherSignalMask, SignalEndsTheRunCleanly)
{
    const LauncherCase &c = GetParam();
    TempDir dir;
    writeFixtures(dir);
    dir.write("out.zmap", kPrevious);
    auto before = listing(dir.path());
    before.push_back("feed.kmap");
    std::sort(before.begin(), before.end());
    ChildOptions options;
    options.blocked_signals = c.blocked;
    options.pending_signals = c.pending;
    FedRun run(dir, "out.zmap", options);
    if (c.sent_while_reading != 0) {
        ASSERT_TRUE(run.reading());
        ASSERT_TRUE(run.kill(c.sent_while_reading));
    }
    run.feed(examples::kExampleKmap);
    const RunResult r = run.finish();
    EXPECT_EQ(r.signal, c.ended_by) << "status " << r.status << ": " << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("out.zmap")), kPrevious);
    EXPECT_EQ(listing(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherSignalMask,
    ::testing::Values(LauncherCase{"PendingHangup", {}, {SIGHUP}, 0, SIGHUP},
                      LauncherCase{"PendingTerminate", {SIGINT}, {SIGTERM}, 0, SIGTERM},
                      LauncherCase{"BlockedTerminateSentLater", {SIGTERM}, {}, SIGTERM, SIGTERM},
                      LauncherCase{"BlockedAlarmSentLater", {SIGALRM, SIGHUP}, {}, SIGALRM, SIGALRM}),
    [](const auto &info) { return std::string(info.param.name); });

// Warnings are gathered before they go to standard error; a run that a
// signal ends has still written every warning of the lines it read, in
// order, and each whole.
class WarningsWhenASignalEndsTheRun : public ::testing::TestWithParam<int> {};

TEST_P(WarningsWhenASignalEndsTheRun, NoneLost)
{
    TempDir dir;
    writeFixtures(dir);
    FedRun run(dir, "out.zmap");
    ASSERT_TRUE(run.reading());
    // About 45 KB of warnings: more than the run gathers at once, less than
    // the pipe of its standard error holds while nobody reads it (64 KB), so
    // that the run never waits for the test to read.
    constexpr int Lines = 501;
    std::string bad;
    for (int i = 1; i <= Lines; ++i)
        bad += "keycode 30 = bogus" + std::to_string(i) + "\n";
    ASSERT_TRUE(run.feed(bad));
    ASSERT_TRUE(run.caughtUp());
    ASSERT_TRUE(run.kill(GetParam()));
    const RunResult r = run.finish();
    EXPECT_EQ(r.signal, GetParam());
    std::vector<std::string> lines;
    for (std::size_t begin = 0; begin < r.err.size();) {
        const std::size_t end = r.err.find('\n', begin);
        ASSERT_NE(end, std::string::npos) << "a warning cut short at the end";
        lines.push_back(r.err.substr(begin, end - begin));
        begin = end + 1;
    }
    ASSERT_EQ(lines.size(), std::size_t(Lines));
    for (int i = 0; i < Lines; ++i) {
        const std::string tail = "symbol could not be parsed: bogus" + std::to_string(i + 1);
        ASSERT_TRUE(lines[i].starts_with("Warning: keymap file 'feed.kmap', line ")) << lines[i];
        ASSERT_TRUE(lines[i].ends_with(tail)) << lines[i];
    }
    EXPECT_FALSE(fileExists(dir.file("out.zmap")));
}

INSTANTIATE_TEST_SUITE_P(Signals, WarningsWhenASignalEndsTheRun,
                         ::testing::Values(SIGTERM, SIGUSR1, SIGSEGV, SIGABRT),
                         [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

// ---------------------------------------------------------------------------
// A writer that fails in its own way: it throws (out of memory), or a signal
// ends the process while it writes, one from outside or one of a fault.
// SafeOutput runs in a child process here, so that the signal can end it.

enum class Path { Temporary, InPlace };
enum class Fault { Throw, Signal };

struct WriterFaultCase {
    std::string name;
    Path path;
    bool existing;
    Fault fault;
    int sig = 0;
};

void PrintTo(const WriterFaultCase &c, std::ostream *os) { *os << c.name; }

// The output "out.zmap" in a subdirectory of `dir`, made ready for `path`:
// in place means a writable file in a directory where no temporary can be
// made, written by an unprivileged process when the tests run as root (see
// dropPrivileges()).
std::string prepareOutput(const TempDir &dir, Path path, bool existing)
{
    const std::string sub = path == Path::InPlace ? "ro" : "rw";
    fs::create_directories(dir.file(sub));
    const std::string out = dir.file(sub + "/out.zmap");
    if (existing) {
        dir.write(sub + "/out.zmap", kPrevious);
        ::chmod(out.c_str(), 0666);
    }
    fs::permissions(dir.path(), fs::perms(0755));
    if (path == Path::InPlace)
        fs::permissions(dir.file(sub), fs::perms(0555));
    return out;
}

// In a child process: root would write into the read-only directory anyway.
bool dropPrivileges()
{
    return ::geteuid() != 0
           || (::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0
               && ::setresuid(65534, 65534, 65534) == 0);
}

int waitFor(pid_t pid)
{
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return st;
}

class WriterFault : public ::testing::TestWithParam<WriterFaultCase> {};

TEST_P(WriterFault, OutputAsBefore)
{
    const WriterFaultCase &c = GetParam();
    TempDir dir;
    const std::string out = prepareOutput(dir, c.path, c.existing);
    const ino_t inode = inodeOf(out);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (c.path == Path::InPlace && !dropPrivileges())
            ::_exit(3);
        keyconv::termination::installHandlers();
        keyconv::SafeOutput output(out);
        if (!output.open())
            ::_exit(2);
        try {
            output.write([&](keyconv::OutputFile &f) {
                // Enough bytes to reach the file before the fault. Written in
                // place, the output is first only measured, without a file:
                // the fault comes when the file is written.
                f.writeBytes(std::string(100000, 'x'));
                f.flush();
                if (f.descriptor() < 0)
                    return true;
                if (c.fault == Fault::Throw)
                    throw std::bad_alloc();
                ::raise(c.sig);
                f.writeBytes("the rest");
                return true;
            });
        } catch (const std::bad_alloc &) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    const int st = waitFor(pid);
    if (c.fault == Fault::Throw) {
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "wait status " << st;
    } else {
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == c.sig) << "wait status " << st;
    }
    const std::string sub = fs::path(out).parent_path().string();
    if (c.existing) {
        EXPECT_EQ(readFile(out), kPrevious);
        EXPECT_EQ(inodeOf(out), inode);
        EXPECT_EQ(listing(sub), std::vector<std::string>{"out.zmap"});
    } else {
        EXPECT_EQ(listing(sub), std::vector<std::string>{});
    }
}

std::vector<WriterFaultCase> writerFaultCases()
{
    std::vector<WriterFaultCase> cases = {
        {"ThrowReplacing", Path::Temporary, true, Fault::Throw},
        {"ThrowCreating", Path::Temporary, false, Fault::Throw},
        {"ThrowInPlace", Path::InPlace, true, Fault::Throw},
    };
    // From outside, and faults, which cannot be held off while the file is
    // written in place: their handler puts the old bytes back.
    for (const int sig : {SIGTERM, SIGQUIT, SIGUSR2, SIGSEGV, SIGBUS, SIGABRT}) {
        const std::string name = sigabbrev_np(sig);
        cases.push_back({name + "Replacing", Path::Temporary, true, Fault::Signal, sig});
        cases.push_back({name + "Creating", Path::Temporary, false, Fault::Signal, sig});
        cases.push_back({name + "InPlace", Path::InPlace, true, Fault::Signal, sig});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterFault, ::testing::ValuesIn(writerFaultCases()),
                         [](const auto &info) { return info.param.name; });

// The write in place fails and even the old bytes cannot be written back:
// the run must say that the file is damaged, not only that writing failed.
TEST(InPlaceOutput, FailedRestoreIsReported)
{
    TempDir dir;
    const std::string out = prepareOutput(dir, Path::InPlace, true);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!dropPrivileges())
            ::_exit(3);
        keyconv::SafeOutput output(out);
        if (!output.open())
            ::_exit(2);
        const bool written = output.write([&](keyconv::OutputFile &f) {
            f.writeBytes(std::string(100000, 'x'));
            f.flush();
            // From here on the descriptor reaches a file open for reading
            // only: every write, the putting back included, fails.
            if (f.descriptor() >= 0)
                ::dup2(::open("/dev/null", O_RDONLY), f.descriptor());
            return f.writeBytes(std::string(100000, 'y')) && f.flush();
        });
        const std::string note = "Writing the output '" + out
                                 + "' in place failed, and its old bytes could not be put back;"
                                   " the file is damaged.\n";
        ::_exit(written ? 4 : output.failureNote() == note ? 0 : 5);
    }
    const int st = waitFor(pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "wait status " << st;
}

// No temporary can be made beside an output that the run itself created:
// it is written in place, and a complete one stays when the run ends.
TEST(InPlaceOutput, CreatedOutputStays)
{
#ifdef KEYCONV_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime needs spare descriptors for its own checks";
#endif
    TempDir dir;
    const std::string out = dir.file("new.zmap");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        {
            keyconv::SafeOutput output(out);
            if (!output.open())
                ::_exit(2);
            // No descriptor to spare from here on.
            const int lowest_free = ::dup(0);
            const rlimit none = {rlim_t(lowest_free), rlim_t(lowest_free)};
            ::close(lowest_free);
            if (::setrlimit(RLIMIT_NOFILE, &none) != 0)
                ::_exit(3);
            if (!output.write([](keyconv::OutputFile &f) { return f.writeBytes("complete\n"); }))
                ::_exit(4);
        }
        ::_exit(0);
    }
    const int st = waitFor(pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "wait status " << st;
    EXPECT_EQ(readFile(out), "complete\n");
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"new.zmap"});
}

} // namespace
