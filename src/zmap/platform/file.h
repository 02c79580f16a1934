// SPDX-License-Identifier: MIT
#pragma once
// Files and paths. Names are byte strings in the local 8-bit encoding and are
// never converted; a name is kept exactly as it was given for messages.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/datastream.h"

namespace keyconv {

// Identity of an open file, for telling whether two names reach the same file.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &) const = default;
};

// Owns one POSIX file descriptor.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(other.release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// What a name opened for reading may reach besides a directory, which never
// opens.
enum class OpenKind {
    Any,           // whatever the name reaches: a terminal, /dev/stdin, ...
    RegularOrFifo, // only a regular file or a named pipe, no device
};

// Opens `name` read-only. A named pipe without a writer opens (and then reads
// as empty) instead of blocking; a directory does not open (errno EISDIR),
// nor anything else that `kind` excludes. An invalid descriptor, with errno
// set, on failure.
FileDescriptor openForReading(std::string_view name, OpenKind kind = OpenKind::Any);

// The size of the regular file open on `fd`; nullopt for anything else
// (a pipe, a terminal, a device) or when it cannot be told.
std::optional<uint64_t> regularFileSize(int fd);

// Reads an open descriptor as a byte device, through a buffer of its own.
// A failed read ends the data; error() then holds its errno.
class DescriptorReader : public ByteDevice {
public:
    explicit DescriptorReader(int fd) : m_fd(fd) {}
    bool writeBytes(std::string_view) override { return false; }
    std::size_t readBytes(char *out, std::size_t size) override;
    int error() const { return m_error; }

private:
    int m_fd;
    std::string m_buffer;
    std::size_t m_pos = 0;
    int m_error = 0;
    bool m_end = false;
};

class GzipDecoder;

// A file opened read-only, read line by line without line-end translation.
// A file that starts with the gzip magic bytes is decompressed on the fly:
// its lines are those of the decompressed data. A read buffer is held only
// while the file is being read: from the first read to its end.
class InputFile {
public:
    explicit InputFile(std::string name);
    ~InputFile();
    InputFile(InputFile &&) noexcept;
    InputFile &operator=(InputFile &&) noexcept;

    // Opens the file read-only; false when it does not open or is not of the
    // kind asked for.
    bool open(OpenKind kind = OpenKind::Any);
    void close();

    // The name under which the file was made, as given.
    const std::string &fileName() const { return m_name; }

    // Device and inode of the open file.
    std::optional<FileId> identity() const;

    // True when no further byte can be read: the end was reached, or a read
    // failed. May read ahead to find out.
    bool atEnd();
    bool hasError() const { return m_error; }
    // True when the file is gzip-compressed data that turned out to be
    // corrupt or cut short. The bytes decompressed before the fault are read
    // as usual; then the file reports a read error.
    bool decompressFailed() const { return m_decompress_failed; }

    // Reads the next line including its line end ("\n"), or the rest of the
    // file if it has none. No length limit. Returns false when nothing could
    // be read. The view stays valid until the next read or releaseLine().
    bool nextLine(std::string_view &line);
    // The same into a string of the caller's.
    bool readLine(std::string &line);
    // Gives back the memory of a long line that nextLine() had to piece
    // together; the view it gave is no longer valid.
    void releaseLine();

private:
    bool fill();
    bool fillDecompressed();
    void releaseBuffers();

    std::string m_name;
    FileDescriptor m_fd;
    // The read buffer, not cleared before use: bytes m_begin..m_end are the
    // data not yet handed out.
    std::unique_ptr<char[]> m_chunk;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    // A line longer than what one read gives is pieced together here.
    std::string m_long;
    bool m_eof = false;
    bool m_error = false;
    // gzip detection looks at the first bytes of the file once.
    bool m_sniffed = false;
    std::unique_ptr<GzipDecoder> m_gzip;
    bool m_decompress_failed = false;
    // The fault is reported only after the bytes before it have been read.
    bool m_pending_error = false;
};

// A file opened for writing, buffered. Once a write fails every later write
// and flush reports failure too.
class OutputFile : public ByteDevice {
public:
    // Called before each write of `size` bytes that starts `offset` bytes
    // after the first; false makes that write fail.
    using WriteGuard = std::function<bool(uint64_t offset, std::size_t size)>;

    explicit OutputFile(std::string name) : m_name(std::move(name)) {}
    ~OutputFile() override;

    // Opens write-only, creating a missing file (mode 0666 less the umask)
    // and leaving existing content in place.
    bool openForWriting();
    // Takes over an already open descriptor.
    void adopt(FileDescriptor fd) { m_fd = std::move(fd); }

    const std::string &fileName() const { return m_name; }
    int descriptor() const { return m_fd.get(); }

    bool writeBytes(std::string_view bytes) override;
    std::size_t readBytes(char *, std::size_t) override { return 0; }
    bool flush() override;
    // Flushes and closes; false if anything failed.
    bool close();
    // Drops whatever is buffered; every later write fails, and nothing more
    // reaches the file. The descriptor stays open.
    void discard() noexcept;

    // The bytes that reached the destination so far.
    uint64_t written() const { return m_written; }
    // Without a destination: the bytes are only counted.
    void countOnly() { m_count_only = true; }
    // Calls `guard` before each write from now on.
    void guardWrites(WriteGuard guard) { m_guard = std::move(guard); }

private:
    // Writes out the buffer; flush(), close() and the destructor share it.
    bool writeBuffer();

    std::string m_name;
    FileDescriptor m_fd;
    std::string m_buffer;
    bool m_failed = false;
    bool m_count_only = false;
    uint64_t m_written = 0;
    WriteGuard m_guard;
};

namespace path {

// The directory part of a file name: everything before the last "/", "." when
// there is none, "/" for a file in the root directory.
std::string directoryOf(std::string_view file_name);
// Lexical clean-up: repeated and trailing slashes, "." parts and "x/.." pairs.
std::string normalise(std::string_view dir);
// The lexical parent of a directory; nullopt for the root.
std::optional<std::string> parentOf(std::string_view dir);
// dir + "/" + name; a name that is absolute stands for itself.
std::string join(std::string_view dir, std::string_view name);
bool isDirectory(const std::string &p);
// The absolute current working directory, empty if it cannot be read.
std::string currentDirectory();

} // namespace path

} // namespace keyconv
