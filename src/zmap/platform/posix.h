// SPDX-License-Identifier: MIT
#pragma once
// The system calls the platform layer makes, each retried when a signal
// interrupts it, so that no caller writes its own EINTR loop.

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace keyconv::posix {

// open(2) of a byte-string name, close-on-exec. A name holding a NUL byte
// names no file: -1 with errno ENOENT.
int openFile(std::string_view name, int flags, mode_t mode = 0);
int openFileAt(int dirfd, std::string_view name, int flags, mode_t mode = 0);

// A second descriptor for the file open on `fd`, close-on-exec; -1 on failure.
int duplicate(int fd);

// read(2) and pread(2): the number of bytes read, 0 at the end, -1 on error.
ssize_t readSome(int fd, char *buffer, std::size_t size);
ssize_t readSomeAt(int fd, char *buffer, std::size_t size, off_t offset);

// Writes all of `bytes`; false when the descriptor refused any of them. A
// descriptor in non-blocking mode (one shared with another process) is
// waited for when it is full.
bool writeAll(int fd, std::string_view bytes);
// Writes all of `bytes` at `offset` with pwrite(2).
bool writeAllAt(int fd, std::string_view bytes, off_t offset);

// ftruncate(2).
bool truncate(int fd, off_t length);

// fsync(2): the file's data and size are on the device when it returns true.
bool sync(int fd);

// readlinkat(2) into `target`, whatever its length; false (errno set) when
// `name` is no symbolic link or cannot be read.
bool readLinkAt(int dirfd, std::string_view name, std::string &target);

} // namespace keyconv::posix
