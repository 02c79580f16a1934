// SPDX-License-Identifier: MIT
#pragma once
// Private stand-ins for /dev/null and /dev/full. Tests that hand a device to
// the binary as its output use these, so that a regression which replaced the
// output with a regular file (the tests run as root) could only ever replace a
// node inside the test's own directory, never the machine's /dev entries.

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace devices {

enum class Kind { Null, Full };

// Makes `path` a character device that behaves like /dev/null or /dev/full.
// Where device nodes cannot be made (an unprivileged user), `path` becomes a
// symbolic link to the real device, which that user cannot replace anyway.
inline bool make(const std::string &path, Kind kind)
{
    const unsigned minor = kind == Kind::Null ? 3 : 7;
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) {
        // A file system mounted without device access refuses to open it.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        ::unlink(path.c_str());
    }
    return ::symlink(kind == Kind::Null ? "/dev/null" : "/dev/full", path.c_str()) == 0;
}

// True when `path` reaches a character device.
inline bool isCharacterDevice(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace devices
