// SPDX-License-Identifier: MIT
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

// Size of each read from the file and of each piece of decompressed output; nextLine also uses it
// as the limit above which the capacity of a pieced-together line is given back.
constexpr std::size_t ReadChunk = std::size_t(64) * 1024;
// Once the buffered bytes reach this size, writeBytes writes them out; a single larger append goes
// out whole in one write.
constexpr std::size_t WriteBufferLimit = std::size_t(64) * 1024;

} // namespace

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

// Closes the old descriptor before taking the new one; reset() with no argument leaves -1, which
// valid() reports as no descriptor.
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

FileDescriptor openForReading(std::string_view name, OpenKind kind)
{
    // Non-blocking only for the open itself: a named pipe that nobody writes
    // to would otherwise hang the open for ever. It then reads as empty.
    FileDescriptor fd(posix::openFile(name, O_RDONLY | O_NONBLOCK));
    if (!fd.valid())
        return fd;
    struct stat st;
    // The checks use fstat on the opened descriptor rather than the name, so they apply to the
    // very file that was opened.
    if (::fstat(fd.get(), &st) != 0)
        return FileDescriptor();
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return FileDescriptor();
    }
    // OpenKind::Any turns away only directories; RegularOrFifo also turns away terminals and
    // devices.
    if (kind == OpenKind::RegularOrFifo && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        errno = ENODEV;
        return FileDescriptor();
    }
    // O_NONBLOCK is cleared once the open has succeeded, so later reads wait for data as usual
    // instead of failing with EAGAIN.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return FileDescriptor();
    return fd;
}

std::optional<uint64_t> regularFileSize(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

// Copies from m_buffer and refills it with one readSome of up to ReadChunk bytes whenever it runs
// dry; for example, a request for 100 bytes with 30 buffered copies those 30, refills, then copies
// 70. A read of 0 or a failure sets m_end, so every later call returns 0 without reading again.
std::size_t DescriptorReader::readBytes(char *out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        if (m_pos == m_buffer.size()) {
            if (m_end)
                break;
            m_buffer.resize(ReadChunk);
            m_pos = 0;
            const ssize_t n = posix::readSome(m_fd, m_buffer.data(), m_buffer.size());
            // The buffer shrinks to the bytes actually read, so m_pos == m_buffer.size() means it
            // is used up.
            m_buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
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

bool InputFile::open(OpenKind kind)
{
    // Closing first clears all state left from an earlier open, so gzip detection runs afresh on
    // the new file.
    close();
    m_fd = openForReading(m_name, kind);
    return m_fd.valid();
}

void InputFile::close()
{
    m_fd.reset();
    releaseBuffers();
    m_begin = 0;
    m_end = 0;
    m_eof = false;
    m_error = false;
    m_sniffed = false;
    m_decompress_failed = false;
    m_pending_error = false;
}

void InputFile::releaseBuffers()
{
    m_chunk.reset();
    m_gzip.reset();
}

std::optional<FileId> InputFile::identity() const
{
    struct stat st;
    if (!m_fd.valid() || ::fstat(m_fd.get(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// Called with every byte of the buffer handed out. Reads the next piece into
// the buffer; at the end of the data (or on an error) frees the buffer.
bool InputFile::fill()
{
    m_begin = 0;
    m_end = 0;
    // After the end or an error nothing more is read. A pending decompression fault becomes an
    // error only now, after the bytes before it were handed out; a file that is not open also
    // counts as an error.
    if (m_eof || m_error || m_pending_error || !m_fd.valid()) {
        if (m_pending_error || !m_fd.valid())
            m_error = true;
        releaseBuffers();
        return false;
    }
    // The buffer is allocated on the first read and freed again at the end of the data, so a
    // closed or finished file holds none.
    if (!m_chunk)
        m_chunk.reset(new char[ReadChunk]); // not cleared: read() fills what is used
    if (m_gzip)
        return fillDecompressed();
    ssize_t n;
    // Normally a single read. A second read, appended at m_end, happens only when the very first
    // read gave just the byte 1F; for example, a pipe that delivers 1F and then 8B in separate
    // writes still ends up with both bytes for the magic check.
    do {
        n = posix::readSome(m_fd.get(), m_chunk.get() + m_end, ReadChunk - m_end);
        if (n > 0)
            m_end += static_cast<std::size_t>(n);
        // A lone first byte 1F cannot tell a gzip file yet: read on.
    } while (!m_sniffed && n > 0 && m_end == 1 && static_cast<unsigned char>(m_chunk[0]) == 0x1f);
    // Bytes already gathered in this call are still handed out when a later read fails.
    if (n < 0) {
        m_error = true;
    } else {
        m_eof = n == 0;
        if (!m_sniffed) {
            m_sniffed = true;
            // When the magic is found, the raw bytes are queued in the decoder and the buffer is
            // reused for decompressed output. m_eof is cleared because the end of the raw file
            // does not yet mean the decoder has nothing left to give.
            if (hasGzipMagic(std::string_view(m_chunk.get(), m_end))) {
                m_gzip = std::make_unique<GzipDecoder>();
                m_gzip->feed(std::string_view(m_chunk.get(), m_end));
                m_end = 0;
                m_eof = false;
                return fillDecompressed();
            }
        }
    }
    if (m_end == 0)
        releaseBuffers();
    return m_end > 0;
}

// Loops until at least one byte is decoded, or until the input ends or fails. Compressed bytes are
// read into the chunk only when the decoder has used up its queue, and feed appends them to the
// decoder's own string, so the chunk can then be overwritten by decoded output.
bool InputFile::fillDecompressed()
{
    bool fault = false;
    while (m_end == 0) {
        if (m_gzip->needsInput()) {
            // The buffer is empty: it takes the compressed bytes first.
            const ssize_t n = posix::readSome(m_fd.get(), m_chunk.get(), ReadChunk);
            if (n < 0) {
                m_error = true;
                break;
            }
            if (n == 0) {
                // The end of the file must also be the end of a member.
                fault = !m_gzip->atMemberEnd();
                m_eof = !fault;
                break;
            }
            m_gzip->feed(std::string_view(m_chunk.get(), static_cast<std::size_t>(n)));
        }
        if (!m_gzip->decode(m_chunk.get(), ReadChunk, m_end)) {
            fault = true;
            break;
        }
    }
    // When a fault follows some good output, that output is returned now and m_pending_error makes
    // the next fill report the error. m_decompress_failed is set in both cases.
    if (fault) {
        m_decompress_failed = true;
        if (m_end > 0) {
            m_pending_error = true;
            return true;
        }
        m_error = true;
    }
    if (m_end == 0)
        releaseBuffers();
    return m_end > 0;
}

// Calls fill when the buffer is empty, so it may read ahead; the bytes it reads stay buffered for
// the next nextLine.
bool InputFile::atEnd()
{
    if (m_begin < m_end)
        return false;
    return !fill();
}

bool InputFile::nextLine(std::string_view &line)
{
    // The memory of an earlier long line goes back rather than stay with
    // the file until it is closed.
    if (m_long.capacity() > ReadChunk)
        releaseLine();
    else
        m_long.clear();
    for (;;) {
        if (m_begin < m_end) {
            const char *start = m_chunk.get() + m_begin;
            const std::size_t available = m_end - m_begin;
            // When m_long is empty and the newline lies in the buffer, the view points straight
            // into m_chunk and nothing is copied. That view is invalidated by the next fill.
            if (const void *nl = std::memchr(start, '\n', available)) {
                const auto length = static_cast<std::size_t>(static_cast<const char *>(nl) - start) + 1;
                m_begin += length;
                if (m_long.empty()) {
                    line = std::string_view(start, length);
                } else {
                    m_long.append(start, length);
                    line = m_long;
                }
                return true;
            }
            // With no newline among the buffered bytes, they are appended to m_long and the buffer
            // is refilled.
            m_long.append(start, available);
            m_begin = m_end;
        }
        // At the end, a last line without a newline is still returned; false means no byte at all
        // was gathered.
        if (!fill()) {
            line = m_long;
            return !m_long.empty();
        }
    }
}

bool InputFile::readLine(std::string &line)
{
    std::string_view view;
    const bool read = nextLine(view);
    line.assign(view);
    return read;
}

// Swapping with an empty string frees the capacity, which clear() would keep.
void InputFile::releaseLine() { std::string().swap(m_long); }

// Buffered bytes are written out on destruction; whether that worked is not reported.
OutputFile::~OutputFile()
{
    if (m_fd.valid())
        writeBuffer();
}

bool OutputFile::openForWriting()
{
    // No O_TRUNC, so existing content stays. The failure flag and the buffer start afresh, but
    // m_written keeps counting from earlier writes.
    m_fd.reset(posix::openFile(m_name, O_WRONLY | O_CREAT, 0666));
    m_failed = false;
    m_buffer.clear();
    return m_fd.valid();
}

bool OutputFile::writeBytes(std::string_view bytes)
{
    // In count-only mode no descriptor is needed.
    if (m_failed || (!m_fd.valid() && !m_count_only)) {
        m_failed = true;
        return false;
    }
    m_buffer.append(bytes);
    if (m_buffer.size() >= WriteBufferLimit)
        return writeBuffer();
    return true;
}

bool OutputFile::flush() { return writeBuffer(); }

// The guard is asked first with the bytes already counted and the buffer size; for example, with
// 100 bytes written and 40 buffered it is called with (100, 40). A refusal or a failed write sets
// m_failed. Only bytes that succeed are added to m_written, and the buffer is cleared either way,
// so failed bytes are dropped.
bool OutputFile::writeBuffer()
{
    if (!m_fd.valid() && !m_count_only)
        m_failed = true;
    if (!m_failed && !m_buffer.empty()) {
        if ((m_guard && !m_guard(m_written, m_buffer.size()))
            || (!m_count_only && !posix::writeAll(m_fd.get(), m_buffer)))
            m_failed = true;
        else
            m_written += m_buffer.size();
    }
    m_buffer.clear();
    return !m_failed;
}

void OutputFile::discard() noexcept
{
    m_buffer.clear();
    m_failed = true;
}

// The descriptor is closed even when the final write fails.
bool OutputFile::close()
{
    const bool ok = writeBuffer();
    m_fd.reset();
    return ok;
}

namespace path {

std::string directoryOf(std::string_view file_name)
{
    const std::size_t slash = file_name.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(file_name.substr(0, slash));
}

// Examples: "a/./b/../c/" gives "a/c"; "../x/.." gives ".."; "/.." gives "/", because ".." at the
// root of an absolute path is dropped.
std::string normalise(std::string_view dir)
{
    const bool absolute = !dir.empty() && dir.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    // The bound i <= size lets the part after the last slash be handled; i = j + 1 then steps past
    // the end and stops the loop.
    while (i <= dir.size()) {
        std::size_t j = dir.find('/', i);
        if (j == std::string_view::npos)
            j = dir.size();
        const std::string_view part = dir.substr(i, j - i);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            // A ".." cancels the part before it. With nothing to cancel, it is kept in a relative
            // path and dropped in an absolute one.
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

// Examples: "a/b" gives "a"; "a" gives "."; "." gives ".."; ".." gives "../..", since the parent
// of a path that already climbs is one more "..".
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
    // Examples: ("a", "b") and ("a/", "b") both give "a/b"; ("a", "/b") gives "/b".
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
    // A name holding a zero byte is rejected, because c_str() would cut it short there and stat a
    // different path.
    return p.find('\0') == std::string::npos && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string currentDirectory()
{
    // getcwd is tried with 4096 bytes, doubling on ERANGE up to 2 MiB, the last size tried. Any
    // other error gives up at once.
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
