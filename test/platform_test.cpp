// SPDX-License-Identifier: MIT
// The platform layer: input and output files, paths, the binary and text
// streams and the warning log.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/datastream.h"
#include "platform/directoryentry.h"
#include "platform/file.h"
#include "platform/posix.h"
#include "platform/textstream.h"
#include "platform/standarderror.h"
#include "platform/warninglog.h"
#include "support/run.h"

namespace {

using keyconv::DataStream;
using keyconv::InputFile;
using keyconv::MemoryDevice;
using keyconv::OutputFile;
using keyconv::TextStream;
using testsupport::readFile;
using testsupport::TempDir;

// ---------------------------------------------------------------------------
// InputFile: lines with their line ends, no length limit, bytes as bytes.

struct LinesCase {
    // Shown as the case's label by PrintTo and used as the generated test name, so it must stay
    // unique within the suite and be usable as a gtest test name.
    const char *name;
    std::string content;
    // The expected result of repeated readLine calls, in order, each line still ending with the
    // '\n' it had in the file.
    std::vector<std::string> lines;
};

// gtest calls this overload to print the parameter in failure messages; printing only the name
// keeps 200000-byte contents out of the log.
void PrintTo(const LinesCase &c, std::ostream *os) { *os << c.name; }

class InputLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(InputLines, ReadLine)
{
    TempDir dir;
    InputFile f(dir.write("in", GetParam().content));
    // The default open is used here; the OpenKind variants are checked further down.
    ASSERT_TRUE(f.open());
    std::vector<std::string> lines;
    std::string line;
    // Reads until the file reports its end, so the number of lines comes from the reader rather
    // than from the expected list.
    while (!f.atEnd()) {
        ASSERT_TRUE(f.readLine(line));
        lines.push_back(line);
        // Stops the loop once there is one line more than expected, so a reader whose atEnd never
        // turns true fails the test instead of hanging it.
        ASSERT_LE(lines.size(), GetParam().lines.size() + 1);
    }
    EXPECT_EQ(lines, GetParam().lines);
    // Past the end readLine must return false and leave `line` empty rather than holding the last
    // line read.
    EXPECT_FALSE(f.readLine(line));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(f.atEnd());
    // Reaching the end is not an error: hasError stays false after a clean read of the whole file.
    EXPECT_FALSE(f.hasError());
}

// Shared by the two long cases, one with a line end after it and one without.
const std::string kLong(200000, 'x'); // several read chunks long

// The NUL case builds its strings with explicit lengths, because a C literal would stop at the
// first '\0'. Empty content gives no lines at all, not one empty line. Every expected line keeps
// its '\r' and high bytes, so the reader does no line-end or encoding translation.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputLines,
    ::testing::Values(LinesCase{"Empty", "", {}},
                      LinesCase{"OneLine", "keycode 1 = Escape\n", {"keycode 1 = Escape\n"}},
                      LinesCase{"NoFinalLineEnd", "a\nb", {"a\n", "b"}},
                      LinesCase{"EmptyLines", "\n\n", {"\n", "\n"}},
                      LinesCase{"CarriageReturnKept", "a\r\nb\r", {"a\r\n", "b\r"}},
                      LinesCase{"NulIsData", std::string("a\0b\n\0", 5), {std::string("a\0b\n", 4), std::string(1, '\0')}},
                      LinesCase{"HighBytes", "\xff\xe9\n\x80", {"\xff\xe9\n", "\x80"}},
                      LinesCase{"LongLine", kLong + "\nend\n", {kLong + "\n", "end\n"}},
                      LinesCase{"LongLineNoEnd", "start\n" + kLong, {"start\n", kLong}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InputFile, OpenFailures)
{
    TempDir dir;
    const std::string file = dir.write("file", "x\n");
    // The last name is the existing file plus a NUL byte; it must fail, because cutting the name
    // at the NUL would open `file`.
    for (const auto &name : {dir.file("missing"), dir.path(), file + "/below", std::string(),
                                   file + std::string(1, '\0')}) {
        InputFile f(name);
        EXPECT_FALSE(f.open()) << name;
        // A failed open must leave no identity behind.
        EXPECT_FALSE(f.identity()) << name;
    }
}

// The errno that a failed open leaves: a directory is refused as EISDIR.
TEST(OpenForReading, FailuresSayWhy)
{
    TempDir dir;
    const std::string file = dir.write("file", "x\n");
    // Each name paired with the errno that openForReading is expected to leave after refusing it.
    const struct {
        std::string name;
        int error;
    } cases[] = {
        {dir.file("missing"), ENOENT},
        {dir.path(), EISDIR},
        {file + "/below", ENOTDIR},
        {file + std::string(1, '\0'), ENOENT},
    };
    for (const auto &c : cases) {
        // Cleared first so that a value left by an earlier call cannot make the comparison pass.
        errno = 0;
        EXPECT_FALSE(keyconv::openForReading(c.name).valid()) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
    }
}

// Reads of any size come out in order across the device's own buffer, the
// end gives 0, and a failed read ends the data with its errno kept.
TEST(DescriptorReader, ReadsInOrderAndKeepsTheError)
{
    TempDir dir;
    std::string bytes;
    // Multiplying by 7 makes neighbouring bytes differ, so a chunk delivered twice or out of order
    // changes `got`.
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char>(i * 7);
    const std::string file = dir.write("data", bytes);
    keyconv::FileDescriptor fd = keyconv::openForReading(file);
    ASSERT_TRUE(fd.valid());
    keyconv::DescriptorReader reader(fd.get());
    std::string got;
    // The sizes add up to 235540, more than the 200000 bytes: after 1+3+65536+100000 = 165540
    // bytes only 34460 of the last 70000 asked for remain, so the final read must come back short.
    for (const std::size_t want : {std::size_t(1), std::size_t(3), std::size_t(65536), std::size_t(100000),
                                   std::size_t(70000)}) {
        std::string piece(want, '\0');
        // resize trims the piece to the count actually returned, so a short read adds only real
        // data.
        piece.resize(reader.readBytes(piece.data(), want));
        got += piece;
    }
    EXPECT_EQ(got, bytes);
    char extra;
    // Once the data is used up a read returns 0 with error() still 0, which tells a clean end
    // apart from a failure.
    EXPECT_EQ(reader.readBytes(&extra, 1), 0u);
    EXPECT_EQ(reader.error(), 0);

    // A descriptor opened write-only, so read on it fails with EBADF, which the reader must keep
    // and report.
    keyconv::FileDescriptor write_only(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    keyconv::DescriptorReader failing(write_only.get());
    EXPECT_EQ(failing.readBytes(&extra, 1), 0u);
    EXPECT_EQ(failing.error(), EBADF);
    // A reader refuses writes instead of passing them to the descriptor.
    EXPECT_FALSE(failing.writeBytes("x"));
}

// Only a regular file has a size to trust; a duplicate is close-on-exec.
TEST(Descriptors, RegularFileSizeAndDuplicate)
{
    TempDir dir;
    const std::string file = dir.write("file", std::string(1234, 'x'));
    // Under POSIX a blocking open of a FIFO for reading waits for a writer; since no writer ever
    // opens this one, the case only returns if openForReading does not wait.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    const struct {
        std::string name;
        // An empty file must give 0 and not nullopt: nullopt means no size can be trusted, as for
        // a pipe or a device.
        std::optional<uint64_t> size;
    } cases[] = {
        {file, 1234},
        {dir.write("empty", ""), 0},
        {dir.file("pipe"), std::nullopt},
        {"/dev/null", std::nullopt},
    };
    for (const auto &c : cases) {
        keyconv::FileDescriptor fd = keyconv::openForReading(c.name);
        ASSERT_TRUE(fd.valid()) << c.name;
        EXPECT_EQ(keyconv::regularFileSize(fd.get()), c.size) << c.name;
        // The copy is another descriptor number for the same open file, so it must report the same
        // size.
        keyconv::FileDescriptor copy(keyconv::posix::duplicate(fd.get()));
        ASSERT_TRUE(copy.valid());
        EXPECT_NE(copy.get(), fd.get());
        EXPECT_EQ(keyconv::regularFileSize(copy.get()), c.size) << c.name;
        // The duplicate must carry FD_CLOEXEC, so it is not inherited by a program the process
        // executes.
        EXPECT_TRUE(::fcntl(copy.get(), F_GETFD) & FD_CLOEXEC);
    }
    // An invalid descriptor gives no size and duplicate reports -1 instead of a descriptor.
    EXPECT_EQ(keyconv::regularFileSize(-1), std::nullopt);
    EXPECT_EQ(keyconv::posix::duplicate(-1), -1);
}

// Includes open only regular files and named pipes; command-line inputs open
// whatever their name reaches, a directory aside.
TEST(InputFile, OpensOnlyTheKindAskedFor)
{
    TempDir dir;
    const std::string file = dir.write("file", "x\n");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string name;
        // `any` is the expected result with OpenKind::Any and `regular_or_fifo` the one with
        // OpenKind::RegularOrFifo.
        bool any, regular_or_fifo;
    } cases[] = {{file, true, true},
                 {fifo, true, true},
                 {"/dev/null", true, false},
                 {"/dev/zero", true, false},
                 {dir.path(), false, false}};
    for (const auto &c : cases) {
        InputFile any(c.name), included(c.name);
        EXPECT_EQ(any.open(keyconv::OpenKind::Any), c.any) << c.name;
        EXPECT_EQ(included.open(keyconv::OpenKind::RegularOrFifo), c.regular_or_fifo) << c.name;
        // The identity is present exactly when the restricted open succeeded.
        EXPECT_EQ(included.identity().has_value(), c.regular_or_fifo) << c.name;
    }
}

TEST(InputFile, NameKeptAsGiven)
{
    TempDir dir;
    // Byte 0xe9 on its own is not valid UTF-8; the name must be kept and used byte for byte.
    dir.write("a\xe9.kmap", "");
    InputFile f("./a\xe9.kmap");
    // fileName is available before open and is not made absolute or normalised.
    EXPECT_EQ(f.fileName(), "./a\xe9.kmap");
    // Opened relative to the process's directory, so use the full name.
    InputFile g(dir.path() + "/./a\xe9.kmap");
    ASSERT_TRUE(g.open());
    EXPECT_EQ(g.fileName(), dir.path() + "/./a\xe9.kmap");
}

TEST(InputFile, IdentityTellsFilesApart)
{
    TempDir dir;
    const std::string a = dir.write("a", "x\n"), b = dir.write("b", "x\n");
    ASSERT_EQ(::symlink("a", dir.file("link").c_str()), 0);
    // fa2 reaches the same file by going to the parent directory and back: rfind('/') + 1 picks
    // the temp directory's last path part.
    InputFile fa(a), fa2(dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) + "/a"),
        fb(b), flink(dir.file("link")), closed(a);
    ASSERT_TRUE(fa.open() && fa2.open() && fb.open() && flink.open());
    // Identities compare the underlying file, so two spellings of the path and the symlink all
    // match, while `b`, with equal content, does not.
    EXPECT_EQ(fa.identity(), fa2.identity());
    EXPECT_EQ(fa.identity(), flink.identity());
    EXPECT_NE(fa.identity(), fb.identity());
    // `closed` is never opened and so has no identity.
    EXPECT_FALSE(closed.identity().has_value());
}

TEST(InputFile, ReadErrorReported)
{
    // Reading a process's memory at address 0 fails with an I/O error.
    InputFile f("/proc/self/mem");
    // Some environments refuse this open; the test is skipped there instead of failing.
    if (!f.open())
        GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    std::string line;
    EXPECT_FALSE(f.readLine(line));
    EXPECT_TRUE(f.hasError());
    // A failed read ends the data: atEnd is true as well as hasError.
    EXPECT_TRUE(f.atEnd());
}

TEST(InputFile, CloseAndReopenStartsOver)
{
    TempDir dir;
    InputFile f(dir.write("in", "one\ntwo\n"));
    ASSERT_TRUE(f.open());
    std::string line;
    ASSERT_TRUE(f.readLine(line));
    f.close();
    // close drops the identity and leaves the file at its end until it is opened again.
    EXPECT_FALSE(f.identity());
    EXPECT_TRUE(f.atEnd());
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.readLine(line));
    // Reopening starts from the first line again, not from where reading stopped.
    EXPECT_EQ(line, "one\n");
}

// ---------------------------------------------------------------------------
// OutputFile.

TEST(OutputFile, OpenKeepsExistingBytes)
{
    TempDir dir;
    const std::string name = dir.write("out", "abcdef");
    OutputFile f(name);
    ASSERT_TRUE(f.openForWriting());
    // openForWriting does not truncate; the old bytes stay until they are overwritten.
    EXPECT_EQ(readFile(name), "abcdef");
    ASSERT_TRUE(f.writeBytes("XY"));
    ASSERT_TRUE(f.close());
    // The two bytes written replace only the first two, "ab"; the rest of the file keeps its
    // earlier content.
    EXPECT_EQ(readFile(name), "XYcdef");
}

TEST(OutputFile, CreatesWithUmaskApplied)
{
    TempDir dir;
    // umask is process-wide, so the old mask is saved and put back straight after the open.
    const mode_t old = ::umask(027);
    OutputFile f(dir.file("new"));
    const bool opened = f.openForWriting();
    ::umask(old);
    ASSERT_TRUE(opened);
    struct stat st;
    ASSERT_EQ(::stat(dir.file("new").c_str(), &st), 0);
    // Masking with 07777 drops the file-type bits; the creation mode, once umask 027 is applied,
    // must come out as 0640.
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
}

TEST(OutputFile, OpenFailures)
{
    TempDir dir;
    const std::string file = dir.write("file", "");
    for (const auto &name : {dir.path(), dir.file("missing/out"), file + "/below",
                                   std::string(), dir.file("x") + std::string(1, '\0')}) {
        OutputFile f(name);
        EXPECT_FALSE(f.openForWriting()) << name;
        // After a failed open, writes and flushes fail instead of going anywhere.
        EXPECT_FALSE(f.writeBytes("x"));
        EXPECT_FALSE(f.flush());
    }
    EXPECT_FALSE(testsupport::fileExists(dir.file("x")));
}

TEST(OutputFile, LargeWritesArriveWhole)
{
    TempDir dir;
    OutputFile f(dir.file("out"));
    ASSERT_TRUE(f.openForWriting());
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        // Pieces of uneven length, from 2 to about 55 bytes, so the buffer boundaries fall at
        // varying places inside them.
        const std::string piece = std::to_string(i) + std::string(i % 50, 'z') + "\n";
        expected += piece;
        ASSERT_TRUE(f.writeBytes(piece));
    }
    // One single write of 150000 NUL bytes must arrive whole, with the NUL bytes written as data.
    ASSERT_TRUE(f.writeBytes(std::string(150000, '\0')));
    expected += std::string(150000, '\0');
    ASSERT_TRUE(f.close());
    EXPECT_EQ(readFile(dir.file("out")), expected);
}

// Once a write is refused, everything after it fails too.
TEST(OutputFile, FailureSticks)
{
    // /dev/full accepts the open but refuses every write with ENOSPC.
    OutputFile f("/dev/full");
    ASSERT_TRUE(f.openForWriting());
    EXPECT_TRUE(f.writeBytes("small")); // still buffered
    // The buffered bytes reach the device only on flush, which is where the refusal first shows.
    EXPECT_FALSE(f.flush());
    EXPECT_FALSE(f.writeBytes("more"));
    EXPECT_FALSE(f.flush());
    EXPECT_FALSE(f.close());
}

TEST(OutputFile, BufferOverflowReportsFailure)
{
    OutputFile f("/dev/full");
    ASSERT_TRUE(f.openForWriting());
    bool refused = false;
    // At most 100 writes of 4096 bytes, 409600 bytes in all; the loop stops at the first refusal.
    for (int i = 0; i < 100 && !refused; ++i)
        refused = !f.writeBytes(std::string(4096, 'x'));
    EXPECT_TRUE(refused) << "a refused write must show before close";
}

// ---------------------------------------------------------------------------
// DataStream: big-endian integers, sticky failure.

// A device that refuses every write after `limit` bytes.
class LimitedDevice : public keyconv::ByteDevice {
public:
    // `limit` is the total number of bytes the device will ever accept.
    explicit LimitedDevice(std::size_t limit) : m_limit(limit) {}
    bool writeBytes(std::string_view bytes) override
    {
        // All or nothing: a write that would pass the limit stores none of its bytes. With limit
        // 3, a 2-byte write is kept and a following 2-byte write (4 > 3) is refused whole.
        if (m_bytes.size() + bytes.size() > m_limit)
            return false;
        m_bytes.append(bytes);
        return true;
    }
    std::size_t readBytes(char *, std::size_t) override { return 0; }
    bool flush() override
    {
        // Counts flush calls, so tests can see when a stream flushes its device.
        ++flushes;
        return !fail_flush;
    }
    const std::string &bytes() const { return m_bytes; }
    int flushes = 0;
    // When set, flush reports failure, while still counting the call.
    bool fail_flush = false;

private:
    std::size_t m_limit;
    std::string m_bytes;
};

struct EncodeCase {
    const char *name;
    // A plain function pointer; the captureless lambdas in the cases below convert to it.
    void (*write)(DataStream &);
    std::string bytes;
};

void PrintTo(const EncodeCase &c, std::ostream *os) { *os << c.name; }

class DataStreamEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(DataStreamEncoding, BigEndian)
{
    MemoryDevice dev;
    DataStream ds(dev);
    GetParam().write(ds);
    // None of the cases may fail on a MemoryDevice.
    EXPECT_TRUE(ds.ok());
    EXPECT_EQ(dev.bytes(), GetParam().bytes);
}

// Most significant byte first: uint16 0x1234 gives 0x12 then 0x34, and signed values go out in
// two's complement, so int16 -2 gives 0xff 0xfe. The strings that begin with '\0' are built with
// explicit lengths.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataStreamEncoding,
    ::testing::Values(
        EncodeCase{"U8", [](DataStream &ds) { ds << uint8_t(0xab); }, "\xab"},
        EncodeCase{"S8", [](DataStream &ds) { ds << int8_t(-1); }, "\xff"},
        EncodeCase{"U16", [](DataStream &ds) { ds << uint16_t(0x1234); }, "\x12\x34"},
        EncodeCase{"S16", [](DataStream &ds) { ds << int16_t(-2); }, "\xff\xfe"},
        EncodeCase{"U32", [](DataStream &ds) { ds << uint32_t(0x5a4d4150); }, "ZMAP"},
        EncodeCase{"S32", [](DataStream &ds) { ds << int32_t(-16); }, "\xff\xff\xff\xf0"},
        EncodeCase{"Zeros", [](DataStream &ds) { ds << uint32_t(0) << uint16_t(0) << uint8_t(0); },
                   std::string(7, '\0')},
        EncodeCase{"Chained",
                   [](DataStream &ds) { ds << uint16_t(1) << uint32_t(0x01000000) << uint8_t(0x80); },
                   std::string("\x00\x01\x01\x00\x00\x00\x80", 7)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DataStream, WriteFailureSticks)
{
    LimitedDevice dev(3);
    DataStream ds(dev);
    // Two bytes of the three allowed.
    ds << uint16_t(0x0102);
    EXPECT_TRUE(ds.ok());
    ds << uint16_t(0x0304); // would pass the limit
    EXPECT_EQ(ds.status(), DataStream::Status::WriteFailed);
    // With 2 bytes stored, one more would reach the limit of 3, so a refusal here would come only
    // from the stream's own failed status.
    ds << uint8_t(5); // fits, but the status stays failed
    EXPECT_FALSE(ds.ok());
    // flush also reports the earlier write failure.
    EXPECT_FALSE(ds.flush());
}

TEST(DataStream, FlushFailureIsAWriteFailure)
{
    LimitedDevice dev(100);
    // Writes succeed, so a failure can only come from the flush.
    dev.fail_flush = true;
    DataStream ds(dev);
    ds << uint32_t(1);
    EXPECT_TRUE(ds.ok());
    EXPECT_FALSE(ds.flush());
    EXPECT_EQ(ds.status(), DataStream::Status::WriteFailed);
}

// A device that keeps each write it gets as one piece.
class PieceDevice : public keyconv::ByteDevice {
public:
    bool writeBytes(std::string_view bytes) override
    {
        // Each write is kept even when it is refused, so `pieces` records every attempt the stream
        // made.
        pieces.emplace_back(bytes);
        return !refuse;
    }
    std::size_t readBytes(char *, std::size_t) override { return 0; }
    std::string all() const
    {
        std::string out;
        for (const auto &p : pieces)
            out += p;
        return out;
    }
    std::vector<std::string> pieces;
    // When set, every write reports failure.
    bool refuse = false;
};

TEST(DataStream, GatheredWritesGoOutInLargePieces)
{
    PieceDevice dev;
    {
        // Gathered writes collect the encoded bytes in the stream and hand them to the device in
        // larger pieces.
        DataStream ds(dev, DataStream::Writes::Gathered);
        ds << uint32_t(0x5a4d4150) << uint16_t(0x0102) << uint8_t(3);
        EXPECT_TRUE(dev.pieces.empty()) << "nothing reaches the device before pass()";
        EXPECT_TRUE(ds.pass());
        EXPECT_EQ(dev.pieces, std::vector<std::string>{std::string("ZMAP\x01\x02\x03")});
        // pass with nothing gathered must not call the device, so the piece count stays 1.
        EXPECT_TRUE(ds.pass()) << "nothing gathered: no write";
        EXPECT_EQ(dev.pieces.size(), 1u);
        // More than the stream holds: it hands over pieces as it fills up,
        // and the destructor the rest.
        for (uint32_t i = 0; i < 3000; ++i)
            ds << i;
        EXPECT_GE(dev.pieces.size(), 2u);
    }
    std::string expected("ZMAP\x01\x02\x03");
    for (uint32_t i = 0; i < 3000; ++i)
        expected += std::string{char(i >> 24), char(i >> 16), char(i >> 8), char(i)};
    EXPECT_EQ(dev.all(), expected);
    for (const auto &piece : dev.pieces)
        EXPECT_LE(piece.size(), 4096u);
}

// A record's fields go out as `<<` writes them, most significant byte first:
// field by field when direct, in one piece when gathered, also across the
// point where the stream's buffer fills up.
TEST(DataStream, RecordsWriteTheirFieldsInOrder)
{
    // A record is 2+2+4+1 = 9 bytes: the two uint16 fields, then the uint32 `i`, then 0xfe.
    const auto record = [](uint32_t i) {
        return std::string{char(i >> 8), char(i), char(0xa1), char(0xb2), char(i >> 24),
                           char(i >> 16), char(i >> 8), char(i), char(0xfe)};
    };
    for (const auto writes : {DataStream::Writes::Direct, DataStream::Writes::Gathered}) {
        PieceDevice dev;
        {
            DataStream ds(dev, writes);
            for (uint32_t i = 0; i < 1000; ++i)
                ds.putRecord(uint16_t(i), uint16_t(0xa1b2), i, uint8_t(0xfe));
            EXPECT_TRUE(ds.flush());
        }
        std::string expected;
        for (uint32_t i = 0; i < 1000; ++i)
            expected += record(i);
        EXPECT_EQ(dev.all(), expected);
        if (writes == DataStream::Writes::Direct) {
            // Direct mode writes each of the 4 fields separately: 1000 records give 4000 device
            // writes.
            EXPECT_EQ(dev.pieces.size(), 4000u) << "one write per field";
        } else {
            // 1000 records are 9000 bytes, which must reach the device in at least three pieces.
            EXPECT_GE(dev.pieces.size(), 3u);
            for (const auto &piece : dev.pieces)
                EXPECT_EQ(piece.size() % 9, 0u) << "a record is never split";
        }
    }
}

TEST(DataStream, GatheredWriteFailureShowsWhenHandedOverAndSticks)
{
    PieceDevice dev;
    dev.refuse = true;
    DataStream ds(dev, DataStream::Writes::Gathered);
    ds << uint32_t(1);
    EXPECT_TRUE(ds.ok());
    // The refusal first shows when the gathered bytes are handed over, not when they are added.
    EXPECT_FALSE(ds.pass());
    EXPECT_EQ(ds.status(), DataStream::Status::WriteFailed);
    dev.refuse = false;
    // The device now accepts writes again, but the stream stays failed and does not recover.
    ds << uint32_t(2);
    EXPECT_FALSE(ds.flush());
    EXPECT_FALSE(ds.ok());
}

TEST(DataStream, ReadsBackAndStopsAtTheEnd)
{
    // Seven bytes: exactly enough for a uint16, a uint32 and a uint8, so a fourth read must run
    // past the end.
    MemoryDevice dev(std::string("\x12\x34\xff\xfe\xfd\xfc\x80", 7));
    DataStream ds(dev);
    uint16_t a = 0;
    uint32_t b = 0;
    uint8_t c = 0, d = 7;
    ds >> a >> b >> c;
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, 0xfffefdfcu);
    EXPECT_EQ(c, 0x80);
    EXPECT_TRUE(ds.ok());
    ds >> d;
    // The read past the end zeroes the target, replacing its old 7.
    EXPECT_EQ(d, 0);
    EXPECT_EQ(ds.status(), DataStream::Status::ReadPastEnd);
}

TEST(DataStream, PartialReadFails)
{
    MemoryDevice dev(std::string("\x01\x02\x03", 3));
    DataStream ds(dev);
    uint32_t v = 99;
    ds >> v;
    // Three bytes cannot fill a uint32; the value becomes 0 instead of staying 99 or holding a
    // partial value.
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(ds.status(), DataStream::Status::ReadPastEnd);
}

// ---------------------------------------------------------------------------
// TextStream.

TEST(TextStream, FormatsAndEndsLines)
{
    LimitedDevice dev(100000);
    {
        TextStream ts(dev);
        ts.write("fixed");
        ts.endLine();
        // endLine writes the line end and then flushes the device once.
        EXPECT_EQ(dev.flushes, 1) << "the line end flushes";
        // %3d pads 42 to " 42", so with the brace and its space the expected text reads "{  42".
        ts.printf("{ %3d, 0x%04x, 0x%08x }\n", 42, 0xffffu, 0x3e012345u);
        // The 300-character argument checks that printf output is not cut to a fixed buffer size.
        ts.printf("%s", std::string(300, 'L').c_str()); // longer than any small buffer
        EXPECT_TRUE(ts.ok());
    }
    // Destroying the stream flushes again, for the text written after the line end.
    EXPECT_EQ(dev.flushes, 2) << "releasing the stream flushes";
    EXPECT_EQ(dev.bytes(), "fixed\n{  42, 0xffff, 0x3e012345 }\n" + std::string(300, 'L'));
}

TEST(TextStream, FailureSticks)
{
    LimitedDevice dev(4);
    TextStream ts(dev);
    // Three of the device's four bytes.
    ts.write("abc");
    EXPECT_TRUE(ts.ok());
    // 3 + 2 = 5 bytes would pass the limit of 4, so the device refuses and the stream fails.
    ts.write("de");
    EXPECT_FALSE(ts.ok());
    ts.write("f");
    ts.endLine();
    // The later writes and the line end do not clear the failure.
    EXPECT_FALSE(ts.ok());
}

TEST(TextStream, FlushFailureFails)
{
    LimitedDevice dev(100);
    dev.fail_flush = true;
    TextStream ts(dev);
    ts.write("x");
    EXPECT_TRUE(ts.ok());
    // The line end's flush fails, and the stream takes that as its own failure.
    ts.endLine();
    EXPECT_FALSE(ts.ok());
}

// ---------------------------------------------------------------------------
// Paths.

struct PathCase {
    std::string in;
    std::string out;
};

TEST(Path, DirectoryOf)
{
    // Only the last '/' is dropped, so "a//file" keeps "a/"; a name without a slash, or an empty
    // one, has directory "."; with a trailing slash the final part is empty, so "dir/" gives
    // "dir".
    for (const PathCase &c : std::vector<PathCase>{{"file", "."},
                                                   {"dir/file", "dir"},
                                                   {"/file", "/"},
                                                   {"/a/b/file", "/a/b"},
                                                   {"a//file", "a/"},
                                                   {"", "."},
                                                   {"dir/", "dir"}})
        EXPECT_EQ(keyconv::path::directoryOf(c.in), c.out) << c.in;
}

TEST(Path, Normalise)
{
    // ".." at the root is dropped ("/../a" gives "/a"), while a leading ".." on a relative path
    // stays; "a/../.." cancels "a" and leaves ".."; empty and "." both give ".".
    for (const PathCase &c : std::vector<PathCase>{{"a/b/../c", "a/c"},
                                                   {"./a/./b/", "a/b"},
                                                   {"a//b", "a/b"},
                                                   {"/../a", "/a"},
                                                   {"../a", "../a"},
                                                   {"a/../..", ".."},
                                                   {".", "."},
                                                   {"", "."},
                                                   {"/", "/"},
                                                   {"//", "/"}})
        EXPECT_EQ(keyconv::path::normalise(c.in), c.out) << c.in;
}

TEST(Path, ParentOf)
{
    // The path is normalised before its parent is taken: "a/./b/.." becomes "a", whose parent is
    // "."; "." and ".." grow outward into ".." and "../..".
    for (const PathCase &c : std::vector<PathCase>{{"a/b", "a"},
                                                   {"a", "."},
                                                   {".", ".."},
                                                   {"..", "../.."},
                                                   {"/a", "/"},
                                                   {"/a/b/", "/a"},
                                                   {"a/./b/..", "."}})
        EXPECT_EQ(keyconv::path::parentOf(c.in), std::optional<std::string>(c.out)) << c.in;
    EXPECT_EQ(keyconv::path::parentOf("/"), std::nullopt);
    // "/.." normalises to "/", which has no parent either.
    EXPECT_EQ(keyconv::path::parentOf("/.."), std::nullopt);
}

TEST(Path, Join)
{
    EXPECT_EQ(keyconv::path::join("dir", "f.inc"), "dir/f.inc");
    EXPECT_EQ(keyconv::path::join("dir/", "f.inc"), "dir/f.inc");
    EXPECT_EQ(keyconv::path::join("/", "f.inc"), "/f.inc");
    // An absolute second part replaces the first entirely.
    EXPECT_EQ(keyconv::path::join("dir", "/abs/f.inc"), "/abs/f.inc");
    // join adds no normalisation: the "./" prefix stays.
    EXPECT_EQ(keyconv::path::join(".", "sub/f.inc"), "./sub/f.inc");
}

TEST(Path, FileSystemQueries)
{
    TempDir dir;
    const std::string file = dir.write("f", "");
    EXPECT_TRUE(keyconv::path::isDirectory(dir.path()));
    EXPECT_FALSE(keyconv::path::isDirectory(file));
    EXPECT_FALSE(keyconv::path::isDirectory(dir.file("missing")));
    // A name with a NUL must be rejected instead of being checked as the directory before it.
    EXPECT_FALSE(keyconv::path::isDirectory(dir.path() + std::string(1, '\0')));

    const std::string cwd = keyconv::path::currentDirectory();
    ASSERT_FALSE(cwd.empty());
    // The current directory comes back as an absolute path.
    EXPECT_EQ(cwd.front(), '/');
    EXPECT_TRUE(keyconv::path::isDirectory(cwd));
}

// ---------------------------------------------------------------------------
// DirectoryEntry: where a path leads, and whether the entry still names the
// file it named.

std::optional<keyconv::FileId> identityOfPath(const std::string &p, bool follow = true)
{
    struct stat st;
    // With `follow` unset, lstat gives the identity of a symlink itself rather than of its target.
    if ((follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0)
        return std::nullopt;
    // FileId is built from the device and inode numbers, the same pair identityOf is compared
    // against.
    return keyconv::FileId{st.st_dev, st.st_ino};
}

struct ResolveCase {
    const char *name;
    // Symlinks to create before resolving; a link text starting with '@' has the '@' replaced by
    // the temp directory's path, to make an absolute link.
    std::vector<std::pair<std::string, std::string>> links; // name, link text ("@" = the directory)
    std::string path;                                      // relative to the directory
    // The expected result as the entry's directory and name, both relative to the temp directory.
    std::optional<std::pair<std::string, std::string>> entry; // directory, name; nullopt: fails
};

void PrintTo(const ResolveCase &c, std::ostream *os) { *os << c.name; }

class ResolveEntry : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveEntry, FollowsLinksOfTheLastPart)
{
    const ResolveCase &c = GetParam();
    TempDir dir;
    // Also creates `sub`, the directory most cases expect to resolve into.
    dir.write("sub/real", "x");
    // The pair is taken by value so `text` can be rewritten without changing the case.
    for (auto [name, text] : c.links) {
        if (text.front() == '@')
            text = dir.path() + text.substr(1);
        ASSERT_EQ(::symlink(text.c_str(), dir.file(name).c_str()), 0) << name;
    }
    const auto entry = keyconv::DirectoryEntry::resolve(dir.file(c.path));
    ASSERT_EQ(entry.has_value(), c.entry.has_value());
    if (!entry)
        return;
    EXPECT_EQ(entry->name(), c.entry->second);
    // The entry's held directory must be the expected one, compared by device and inode.
    EXPECT_EQ(keyconv::identityOf(entry->directory()), identityOfPath(dir.file(c.entry->first)));
    // lstat is used so that a missing name gives nullopt on both sides, as the Missing and
    // Dangling cases need.
    EXPECT_EQ(entry->identity(), identityOfPath(dir.file(c.entry->first + "/" + c.entry->second), false));
}

// A name that does not exist, directly or as a dangling link's target, still resolves to its
// directory and name; only a link loop or a directory that does not exist makes resolve fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveEntry,
    ::testing::Values(
        ResolveCase{"PlainFile", {}, "sub/real", {{"sub", "real"}}},
        ResolveCase{"Missing", {}, "sub/new", {{"sub", "new"}}},
        ResolveCase{"RelativeLink", {{"link", "sub/real"}}, "link", {{"sub", "real"}}},
        ResolveCase{"LinkRelativeToItsDirectory", {{"sub/link", "real"}}, "sub/link", {{"sub", "real"}}},
        ResolveCase{"AbsoluteLink", {{"link", "@/sub/real"}}, "link", {{"sub", "real"}}},
        ResolveCase{"Chain", {{"a", "b"}, {"b", "sub/real"}}, "a", {{"sub", "real"}}},
        ResolveCase{"Dangling", {{"link", "sub/new"}}, "link", {{"sub", "new"}}},
        // A link through a linked directory: only the last part is followed
        // by hand, the directory part by the system.
        ResolveCase{"DirectoryLink", {{"dirlink", "sub"}}, "dirlink/real", {{"sub", "real"}}},
        ResolveCase{"Loop", {{"a", "b"}, {"b", "a"}}, "a", std::nullopt},
        ResolveCase{"MissingDirectory", {}, "nowhere/x", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// A file is opened by its name, then the name is turned into a link to
// another file: the entry the name now reaches is not the file opened, and
// that is what the output must notice.
TEST(DirectoryEntry, NameSwappedAfterOpenIsAnotherFile)
{
    TempDir dir;
    const std::string name = dir.write("out", "mine");
    dir.write("victim", "not mine");
    // The descriptor stays open on the original file through the rename and link below.
    keyconv::FileDescriptor fd(::open(name.c_str(), O_WRONLY));
    ASSERT_TRUE(fd.valid());
    const auto before = keyconv::DirectoryEntry::resolve(name);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->identity(), keyconv::identityOf(fd.get()));

    ASSERT_EQ(::rename(name.c_str(), dir.file("moved").c_str()), 0);
    ASSERT_EQ(::symlink("victim", name.c_str()), 0);
    const auto after = keyconv::DirectoryEntry::resolve(name);
    ASSERT_TRUE(after);
    // resolve now follows the new link to `victim`, in the same directory.
    EXPECT_EQ(after->name(), "victim");
    // The entry reached by the name no longer matches the file opened, which is what the
    // comparison of identities reveals.
    EXPECT_NE(after->identity(), keyconv::identityOf(fd.get()));
}

// The directory is held: work on the entry stays there when the path to it
// changes, and a removal only takes the file it was meant for.
TEST(DirectoryEntry, WorkStaysInTheDirectoryOpened)
{
    TempDir dir;
    const std::string file = dir.write("d/out", "mine");
    const auto entry = keyconv::DirectoryEntry::resolve(file);
    ASSERT_TRUE(entry);
    const auto mine = entry->identity();
    ASSERT_TRUE(mine);

    // After this rename the entry still points into the renamed directory, and a new `d/out`
    // appears at the old path.
    std::filesystem::rename(dir.file("d"), dir.file("opened"));
    dir.write("d/out", "another file at the old path");
    EXPECT_EQ(entry->identity(), mine);

    // A sibling put in place of the entry, in the directory opened.
    dir.write("opened/tmp", "new");
    // `tmp` is moved over `out` inside the directory held, so `opened/out` now holds "new" and
    // `d/out` is untouched.
    EXPECT_TRUE(entry->replaceWithSibling("tmp"));
    EXPECT_EQ(readFile(dir.file("opened/out")), "new");
    EXPECT_EQ(readFile(dir.file("d/out")), "another file at the old path");

    // The entry now names another file than `mine`: it stays.
    EXPECT_FALSE(entry->removeIf(*mine));
    EXPECT_TRUE(testsupport::fileExists(dir.file("opened/out")));
    EXPECT_TRUE(entry->removeIf(*entry->identity()));
    EXPECT_FALSE(testsupport::fileExists(dir.file("opened/out")));
}

// ---------------------------------------------------------------------------
// Messages on standard error.

struct EscapeCase {
    const char *name;
    std::string in;
    std::string out;
    // Cases that do not name a mode use Escaped.
    keyconv::LineFeeds line_feeds = keyconv::LineFeeds::Escaped;
};

void PrintTo(const EscapeCase &c, std::ostream *os) { *os << c.name; }

class EscapeControlBytes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlBytes, ForATerminal)
{
    EXPECT_EQ(keyconv::escapeControlBytes(GetParam().in, GetParam().line_feeds), GetParam().out);
}

// Bytes 0x20 to 0x7e stay; other ASCII controls and 0x7f become \x plus two lowercase hex digits.
// Escaped turns tab and line feed into escapes too, and each Kept variant spares tab, line feed or
// both, while '\r' is always escaped. Bytes 0x80 to 0x9f are escaped unless they sit inside a
// well-formed UTF-8 character other than U+0080 to U+009F; the lead bytes around them are left as
// they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeControlBytes,
    ::testing::Values(EscapeCase{"Plain", "keymaps 0-2 'a' \"b\" \\x41", "keymaps 0-2 'a' \"b\" \\x41"},
                      EscapeCase{"Escape", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
                      EscapeCase{"Bounds", std::string("\0\x1f\x20\x7e\x7f", 5), "\\x00\\x1f \x7e\\x7f"},
                      EscapeCase{"LineEnds", "a\tb\r\nc", "a\\x09b\\x0d\\x0ac"},
                      EscapeCase{"LineFeedsKept", "a\tb\r\nc\x1b\n", "a\\x09b\\x0d\nc\\x1b\n",
                                 keyconv::LineFeeds::Kept},
                      EscapeCase{"TabsKept", "a\tb\r\nc\x1b\n", "a\tb\\x0d\\x0ac\\x1b\\x0a",
                                 keyconv::LineFeeds::EscapedTabsKept},
                      EscapeCase{"BothKept", "a\tb\r\nc\x1b\n", "a\tb\\x0d\nc\\x1b\n",
                                 keyconv::LineFeeds::KeptWithTabs},
                      // C1 controls, U+0080..U+009F in UTF-8 and as raw bytes.
                      EscapeCase{"C1InUtf8", "\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0",
                                 "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f\xc2\xa0"},
                      EscapeCase{"C1Raw", "\x80\x9b\xe9\xff", "\\x80\\x9b\xe9\xff"},
                      // Their bytes inside other characters stay: 0x82 of the
                      // euro sign, 0x9D and 0x90 of U+1D400.
                      EscapeCase{"Utf8Text", "\xc3\xa9\xe2\x82\xac\xf0\x9d\x90\x80",
                                 "\xc3\xa9\xe2\x82\xac\xf0\x9d\x90\x80"},
                      // Not characters: an overlong form, a surrogate, a
                      // character cut short, a lead byte before a control.
                      EscapeCase{"Malformed", "\xc0\x80\xed\xa0\x80\xe2\x82\xc2\x1b",
                                 "\xc0\\x80\xed\xa0\\x80\xe2\\x82\xc2\\x1b"},
                      EscapeCase{"Empty", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A message in pieces reads as one, also past the buffer it is put together in.
TEST(StandardError, PiecesArriveWhole)
{
    TempDir dir;
    const std::string path = dir.file("err");
    const std::string long_piece(10000, 'n');
    // Keeps the real standard error so it can be put back afterwards.
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    {
        keyconv::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_TRUE(fd.valid());
        ::dup2(fd.get(), 2);
    }
    keyconv::writeStandardError({"Parsing kmap '", long_piece, "' failed.\n"});
    // Empty pieces add nothing; only "x" reaches the file.
    keyconv::writeStandardError({"", "x", ""});
    ::dup2(saved, 2);
    ::close(saved);
    // The 10000-byte middle piece must arrive between the other two, with nothing lost or
    // reordered.
    EXPECT_EQ(readFile(path), "Parsing kmap '" + long_piece + "' failed.\nx");
}

// ---------------------------------------------------------------------------
// Warning log.

TEST(WarningLog, SinkGetsLinesWithoutLineEnd)
{
    std::vector<std::string> lines;
    // The sink is a callable taking a string_view; write is usable on a const log.
    const keyconv::WarningLog log([&lines](std::string_view l) { lines.emplace_back(l); });
    log.write("first");
    log.write(std::string("with\0nul", 8));
    // write passes the whole line to the sink, embedded NUL included, and does not cut it.
    EXPECT_EQ(lines, (std::vector<std::string>{"first", std::string("with\0nul", 8)}));
}

TEST(WarningLog, UpToNul)
{
    EXPECT_EQ(keyconv::upToNul("plain"), "plain");
    EXPECT_EQ(keyconv::upToNul(std::string_view("ab\0cd", 5)), "ab");
    // A NUL as the first byte gives an empty result.
    EXPECT_EQ(keyconv::upToNul(std::string_view("\0x", 2)), "");
    EXPECT_EQ(keyconv::upToNul(""), "");
}

} // namespace
