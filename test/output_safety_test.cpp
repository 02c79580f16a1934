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
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/device_nodes.h"
#include "support/output_examples.h"
#include "support/run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::fileExists;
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
// Setup that leaves keyconv room for its inputs and the output but no further
// file: no temporary file can be created beside the output.
const std::string kNoSpareDescriptors =
    "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 5";

std::vector<std::string> listing(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
                  kGenerateFailed}),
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
    const RunResult r = runProgram(
        "/bin/sh",
        {"-c", "cat pipe > received & \"$0\" \"$@\"; status=$?; wait; exit $status",
         KEYCONV_BINARY, "example.kmap", "pipe"},
        dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("received")), examples::kExampleZmap);
    const auto st = lstatOf(dir.file("pipe"));
    ASSERT_TRUE(st);
    EXPECT_TRUE(S_ISFIFO(st->st_mode));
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

// In place, a failed write puts the old bytes back.
TEST_F(Unprivileged, WritableFileInReadOnlyDirectoryRestoredAfterWriteFailure)
{
    const std::string ro = readOnlyDirectory();
    const std::string out = dir.write("ro/out.zmap", kPrevious);
    fs::permissions(out, fs::perms(0666));
    fs::permissions(ro, fs::perms(0555));
    const ino_t inode = inodeOf(out);
    const auto r = run({"big.kmap", "ro/out.zmap"}, kShortFileWrites);
    if (!r)
        GTEST_SKIP() << keyconv.reason();
    EXPECT_EQ(r->status, 5);
    EXPECT_EQ(r->err, kGenerateFailed);
    EXPECT_EQ(readFile(out), kPrevious);
    EXPECT_EQ(inodeOf(out), inode);
}

} // namespace
