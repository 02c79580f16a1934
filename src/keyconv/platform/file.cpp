/*
 * Reads and writes files through raw descriptors, with its own buffering. InputFile opens a file
 * (a named pipe too) and reads it in 64 KiB chunks. On its first fill it checks the first bytes
 * with hasGzipMagic, and if they match it hands them to a GzipDecoder, so readLine then sees
 * decompressed text. When decoding fails after some output, that output is returned first and the
 * fault is reported on the next fill. DescriptorReader buffers a plain descriptor the same way for
 * reads of a given size. OutputFile gathers writes up to the same limit, and its first failure
 * sticks so that later writes and close report it. The path helpers work on names as strings; only
 * isDirectory and currentDirectory ask the system.
 */
#include "platform/file.h"

#include "platform/gunzip.h"
#include "platform/posix.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace keyconv {

namespace {

// Size of each read request, and also the most decoded output one decode call may add.
constexpr std::size_t ReadChunk = 64 * 1024;
// writeBytes writes the buffer out as soon as it holds at least this many bytes.
constexpr std::size_t WriteBufferLimit = 64 * 1024;

// Appends up to ReadChunk bytes from `fd` to `to`. Returns the number of
// bytes read, 0 at the end of the file, -1 on an error.
ssize_t readChunk(int fd, std::string &to)
{
    const std::size_t old = to.size();
    to.resize(old + ReadChunk);
    const ssize_t n = posix::readSome(fd, to.data() + old, ReadChunk);
    // Shrinks back so that `to` holds only bytes actually read: for example old 10 and n 3 gives
    // size 13, while n of 0 or -1 leaves it at 10.
    to.resize(old + static_cast<std::size_t>(n > 0 ? n : 0));
    return n;
}

} // namespace

// Closes any descriptor held before and takes over the other's, which is left empty.
FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

void FileDescriptor::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

InputFile::InputFile(std::string name) : m_name(std::move(name)) {}
InputFile::~InputFile() = default;
InputFile::InputFile(InputFile &&) noexcept = default;
InputFile &InputFile::operator=(InputFile &&) noexcept = default;

FileDescriptor openForReading(std::string_view name)
{
    // Non-blocking only for the open itself: a named pipe that nobody writes
    // to would otherwise hang the open for ever. It then reads as empty.
    FileDescriptor fd(posix::openFile(name, O_RDONLY | O_NONBLOCK));
    if (!fd.valid())
        return fd;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return FileDescriptor();
    // A directory can be opened read-only without error, so it is refused here with EISDIR set.
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return FileDescriptor();
    }
    // Later reads then block as usual; if either fcntl fails, the descriptor is closed and errno
    // comes from fcntl.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return FileDescriptor();
    return fd;
}

// Gives a size only for regular files; for pipes, devices and the like st_size is not taken as a
// length.
std::optional<uint64_t> regularFileSize(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

// Hands out buffered bytes and refills the buffer one chunk at a time. It returns fewer than
// `size` bytes only at the end or on an error. After either, m_end stops any further reads, and
// m_error holds the errno, or 0 on a clean end.
std::size_t DescriptorReader::readBytes(char *out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        if (m_pos == m_buffer.size()) {
            if (m_end)
                break;
            m_buffer.clear();
            m_pos = 0;
            const ssize_t n = readChunk(m_fd, m_buffer);
            if (n <= 0) {
                m_end = true;
                m_error = n < 0 ? errno : 0;
                break;
            }
        }
        const std::size_t n = std::min(size - done, m_buffer.size() - m_pos);
        m_buffer.copy(out + done, n, m_pos);
        m_pos += n;
        done += n;
    }
    return done;
}

// Closes first, so reopening starts from a fully reset state, including a fresh gzip check.
bool InputFile::open()
{
    close();
    m_fd = openForReading(m_name);
    return m_fd.valid();
}

void InputFile::close()
{
    m_fd.reset();
    m_buffer.clear();
    m_pos = 0;
    m_eof = false;
    m_error = false;
    m_sniffed = false;
    m_gzip.reset();
    m_decompress_failed = false;
    m_pending_error = false;
}

std::optional<FileId> InputFile::identity() const
{
    struct stat st;
    if (!m_fd.valid() || ::fstat(m_fd.get(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// Drops the bytes already consumed, then appends more. It returns true only when new bytes were
// added. Once m_eof or m_error is set, it keeps returning false.
bool InputFile::fill()
{
    if (m_eof || m_error || !m_fd.valid()) {
        if (!m_fd.valid())
            m_error = true;
        return false;
    }
    if (m_pos > 0) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    // The bytes decoded before a gzip fault have now been handed out, so the fault is reported
    // here.
    if (m_pending_error) {
        m_error = true;
        return false;
    }
    const std::size_t old = m_buffer.size();
    if (m_gzip)
        return fillDecompressed(old);
    ssize_t n;
    do {
        n = readChunk(m_fd.get(), m_buffer);
        // A lone first byte 1F cannot tell a gzip file yet: read on.
    } while (!m_sniffed && n > 0 && m_buffer.size() == 1
             && static_cast<unsigned char>(m_buffer[0]) == 0x1f);
    if (n < 0) {
        m_error = true;
        // Bytes read before the error are still returned: a first byte 1F followed by a failing
        // read gives true with that one byte buffered.
        return m_buffer.size() > old;
    }
    if (n == 0)
        m_eof = true;
    if (!m_sniffed) {
        m_sniffed = true;
        // Only a file that starts with the magic counts. The raw bytes go to the decoder and the
        // buffer is refilled with decoded output. Whether the end has been reached is left for
        // fillDecompressed to decide.
        if (old == 0 && hasGzipMagic(m_buffer)) {
            m_gzip = std::make_unique<GzipDecoder>();
            m_gzip->feed(m_buffer);
            m_buffer.clear();
            m_eof = false;
            return fillDecompressed(0);
        }
    }
    return m_buffer.size() > old;
}

// Loops until the decoder adds output, reading raw bytes only when it needs input. A fault that
// comes after some output returns that output now and sets m_pending_error. For example, a
// truncated file that decodes 100 bytes yields those 100 bytes, and the next fill then fails with
// m_error.
bool InputFile::fillDecompressed(std::size_t old)
{
    bool fault = false;
    while (m_buffer.size() == old) {
        if (m_gzip->needsInput()) {
            std::string raw;
            const ssize_t n = readChunk(m_fd.get(), raw);
            if (n < 0) {
                m_error = true;
                return false;
            }
            if (n == 0) {
                // The end of the file must also be the end of a member.
                fault = !m_gzip->atMemberEnd();
                m_eof = !fault;
                break;
            }
            m_gzip->feed(raw);
        }
        // A false result from decode counts as a decompression fault, just as an early end of the
        // file does.
        if (!m_gzip->decode(m_buffer, ReadChunk)) {
            fault = true;
            break;
        }
    }
    if (fault) {
        m_decompress_failed = true;
        if (m_buffer.size() > old) {
            m_pending_error = true;
            return true;
        }
        m_error = true;
        return false;
    }
    return m_buffer.size() > old;
}

// May read from the file to answer; any bytes it reads stay buffered for the next read.
bool InputFile::atEnd()
{
    if (m_pos < m_buffer.size())
        return false;
    return !fill();
}

// Returns each line with its '\n', and a last line without one as it stands. For example, "ab\ncd"
// gives "ab\n", then "cd", and then false.
bool InputFile::readLine(std::string &line)
{
    line.clear();
    for (;;) {
        const std::size_t nl = m_buffer.find('\n', m_pos);
        if (nl != std::string::npos) {
            line.append(m_buffer, m_pos, nl + 1 - m_pos);
            m_pos = nl + 1;
            return true;
        }
        line.append(m_buffer, m_pos, std::string::npos);
        // The partial line already sits in `line`, so the buffer can be emptied before refilling.
        m_buffer.clear();
        m_pos = 0;
        if (!fill())
            return !line.empty();
    }
}

// Writes out what is still buffered; a failure here is not reported.
OutputFile::~OutputFile()
{
    if (m_fd.valid())
        writeBuffer();
}

// Clears the failure flag and any old buffer, so a reopened file starts afresh.
bool OutputFile::openForWriting()
{
    m_fd.reset(posix::openFile(m_name, O_WRONLY | O_CREAT, 0666));
    m_failed = false;
    m_buffer.clear();
    return m_fd.valid();
}

bool OutputFile::writeBytes(std::string_view bytes)
{
    if (m_failed || !m_fd.valid()) {
        m_failed = true;
        return false;
    }
    m_buffer.append(bytes);
    if (m_buffer.size() >= WriteBufferLimit)
        return writeBuffer();
    return true;
}

bool OutputFile::flush() { return writeBuffer(); }

// The buffer is emptied even on failure, so no byte is ever written twice.
bool OutputFile::writeBuffer()
{
    if (!m_fd.valid())
        m_failed = true;
    if (!m_failed && !posix::writeAll(m_fd.get(), m_buffer))
        m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

// Marking failure means close and the destructor write nothing more.
void OutputFile::discard() noexcept
{
    m_buffer.clear();
    m_failed = true;
}

// Reports whether every buffered byte reached the file; the descriptor is closed either way.
bool OutputFile::close()
{
    const bool ok = writeBuffer();
    m_fd.reset();
    return ok;
}

namespace path {

// "a/b" gives "a", "b" gives ".", and "/b" gives "/".
std::string directoryOf(std::string_view file_name)
{
    const std::size_t slash = file_name.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(file_name.substr(0, slash));
}

// Lexical only, with no links followed. "a/./b/../c" gives "a/c", "../x" keeps its "..", "/../x"
// gives "/x", and "" gives ".".
std::string normalise(std::string_view dir)
{
    const bool absolute = !dir.empty() && dir.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    // The `<=` lets the last part, which has no '/' after it, be handled; the loop ends once i
    // passes the end.
    while (i <= dir.size()) {
        std::size_t j = dir.find('/', i);
        if (j == std::string_view::npos)
            j = dir.size();
        const std::string_view part = dir.substr(i, j - i);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0)
            out += '/';
        out += parts[k];
    }
    if (out.empty())
        return std::string(".");
    return out;
}

// "/" has no parent. "." gives "..", ".." gives "../..", "a" gives ".", "/a" gives "/", and "a/b"
// gives "a".
std::optional<std::string> parentOf(std::string_view dir)
{
    const std::string norm = normalise(dir);
    if (norm == "/")
        return std::nullopt;
    if (norm == ".")
        return std::string("..");
    const std::size_t slash = norm.rfind('/');
    const std::string_view last = std::string_view(norm).substr(slash == std::string::npos ? 0 : slash + 1);
    if (last == "..")
        return norm + "/..";
    if (slash == std::string::npos)
        return std::string(".");
    if (slash == 0)
        return std::string("/");
    return norm.substr(0, slash);
}

std::string join(std::string_view dir, std::string_view name)
{
    // An absolute name ignores `dir`; otherwise exactly one '/' is put between the two.
    if (!name.empty() && name.front() == '/')
        return std::string(name);
    std::string out(dir);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

bool isDirectory(const std::string &p)
{
    struct stat st;
    // Links are followed. A name containing NUL is refused, since c_str would cut it short.
    return p.find('\0') == std::string::npos && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Doubles the buffer from 4096 bytes on ERANGE, with a last try at 2 MiB. Any failure gives an
// empty string.
std::string currentDirectory()
{
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()) != nullptr)
            return std::string(buf.data());
        if (errno != ERANGE || buf.size() > (1u << 20))
            return std::string();
        buf.resize(buf.size() * 2);
    }
}

} // namespace path

} // namespace keyconv
