// SPDX-License-Identifier: MIT
#include "platform/posix.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace keyconv::posix {

namespace {

// Repeats the call while it fails with EINTR; any other result, success or error, is returned as
// it is, with its own type (int or ssize_t).
template <typename Call> auto retry(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

int openFileAt(int dirfd, std::string_view name, int flags, mode_t mode)
{
    // The C string would end at the first NUL and so name another file; such a name is reported as
    // missing.
    if (name.find('\0') != std::string_view::npos) {
        errno = ENOENT;
        return -1;
    }
    const std::string cname(name);
    return retry([&] { return ::openat(dirfd, cname.c_str(), flags | O_CLOEXEC, mode); });
}

int openFile(std::string_view name, int flags, mode_t mode)
{
    return openFileAt(AT_FDCWD, name, flags, mode);
}

int duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

ssize_t readSome(int fd, char *buffer, std::size_t size)
{
    return retry([&] { return ::read(fd, buffer, size); });
}

ssize_t readSomeAt(int fd, char *buffer, std::size_t size, off_t offset)
{
    return retry([&] { return ::pread(fd, buffer, size, offset); });
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = retry([&] { return ::write(fd, bytes.data(), bytes.size()); });
        // A non-blocking descriptor that is full: wait without a timeout until it takes bytes,
        // then write again.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            if (retry([&] { return ::poll(&ready, 1, -1); }) < 0)
                return false;
            continue;
        }
        // A write of 0 bytes is also a failure; otherwise the loop could spin for ever.
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool writeAllAt(int fd, std::string_view bytes, off_t offset)
{
    while (!bytes.empty()) {
        const ssize_t n
            = retry([&] { return ::pwrite(fd, bytes.data(), bytes.size(), offset); });
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        // The next pwrite goes on right after the bytes just written.
        offset += n;
    }
    return true;
}

bool truncate(int fd, off_t length)
{
    return retry([&] { return ::ftruncate(fd, length); }) == 0;
}

bool sync(int fd) { return retry([&] { return ::fsync(fd); }) == 0; }

bool readLinkAt(int dirfd, std::string_view name, std::string &target)
{
    if (name.find('\0') != std::string_view::npos) {
        errno = ENOENT;
        return false;
    }
    const std::string cname(name);
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dirfd, cname.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        // readlinkat does not add a NUL, and it cuts a long target to fit. A result that fills the
        // buffer may therefore be cut, so only a shorter one is whole. Example: a 300-byte target
        // gives 256 of 256, then 300 of 512, and is kept.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            target = std::move(buffer);
            return true;
        }
        // Possibly cut short: try again with more room.
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace keyconv::posix
