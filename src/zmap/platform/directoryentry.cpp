// SPDX-License-Identifier: MIT
#include "platform/directoryentry.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/posix.h"

namespace keyconv {

namespace {

// As many links as the kernel follows in one lookup.
constexpr int MaxLinks = 40;

bool isProcFileSystem(int fd)
{
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// A descriptor number as the proc file system writes it: decimal digits,
// no sign, no leading zero.
std::optional<int> descriptorNumber(std::string_view name)
{
    if (name.empty() || name.size() > 9 || (name.size() > 1 && name.front() == '0'))
        return std::nullopt;
    int n = 0;
    for (const char c : name) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

DirectoryEntry::DirectoryEntry(FileDescriptor directory, std::string name, bool proc)
    : m_directory(std::move(directory)), m_name(std::move(name)), m_proc(proc)
{
}

std::optional<DirectoryEntry> DirectoryEntry::resolve(std::string_view path)
{
    std::string current(path);
    for (int links = 0; links <= MaxLinks; ++links) {
        const std::size_t slash = current.rfind('/');
        const std::string dir = path::directoryOf(current);
        std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
        // O_PATH: a directory that may be searched but not listed will do.
        FileDescriptor dirfd(posix::openFile(dir, O_PATH | O_DIRECTORY));
        if (!dirfd.valid())
            return std::nullopt;
        // The text of a link there ("pipe:[12]", "/old/name (deleted)") is
        // no path to follow: the link itself stands for an open file.
        if (isProcFileSystem(dirfd.get()))
            return DirectoryEntry(std::move(dirfd), std::move(name), true);
        std::string target;
        if (!posix::readLinkAt(dirfd.get(), name, target)) {
            // EINVAL: no link; ENOENT: nothing there yet.
            if (errno != EINVAL && errno != ENOENT)
                return std::nullopt;
            return DirectoryEntry(std::move(dirfd), std::move(name), false);
        }
        current = path::join(dir, target);
    }
    errno = ELOOP;
    return std::nullopt;
}

std::optional<DirectoryEntry> DirectoryEntry::inDirectory(int directory, std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos
        || name.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return std::nullopt;
    }
    FileDescriptor copy(posix::duplicate(directory));
    if (!copy.valid())
        return std::nullopt;
    return DirectoryEntry(std::move(copy), std::string(name), isProcFileSystem(directory));
}

std::optional<FileId> DirectoryEntry::siblingIdentity(const std::string &name) const
{
    struct stat st;
    if (name.empty() || name.find('\0') != std::string::npos
        || ::fstatat(m_directory.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

int DirectoryEntry::openSibling(const std::string &name, int flags, mode_t mode) const
{
    return posix::openFileAt(m_directory.get(), name, flags | O_NOFOLLOW, mode);
}

bool DirectoryEntry::removeSiblingIf(const std::string &name, const FileId &id) const
{
    // Between the look and the removal another process could still put a
    // file there; the window is as short as the system allows.
    return siblingIdentity(name) == id && ::unlinkat(m_directory.get(), name.c_str(), 0) == 0;
}

bool DirectoryEntry::replaceWithSibling(const std::string &sibling) const
{
    if (sibling.find('\0') != std::string::npos || m_name.find('\0') != std::string::npos)
        return false;
    return ::renameat(m_directory.get(), sibling.c_str(), m_directory.get(), m_name.c_str()) == 0;
}

bool DirectoryEntry::takeSiblingName(const std::string &sibling) const
{
    if (sibling.find('\0') != std::string::npos || m_name.find('\0') != std::string::npos)
        return false;
    const int dir = m_directory.get();
    if (::renameat2(dir, sibling.c_str(), dir, m_name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that kind of rename: a second link, which is
    // never made over an existing name, then the first one goes.
    if (::linkat(dir, sibling.c_str(), dir, m_name.c_str(), 0) != 0)
        return false;
    ::unlinkat(dir, sibling.c_str(), 0);
    return true;
}

void DirectoryEntry::syncDirectory() const
{
    FileDescriptor readable(posix::openFileAt(m_directory.get(), ".", O_RDONLY | O_DIRECTORY));
    if (readable.valid())
        posix::sync(readable.get());
}

std::optional<int> DirectoryEntry::ownDescriptor() const
{
    const std::optional<int> number = descriptorNumber(m_name);
    if (!m_proc || !number || ::fcntl(*number, F_GETFD) < 0)
        return std::nullopt;
    // The directory of this process's descriptors, or of its one thread's.
    const auto here = identityOf(m_directory.get());
    for (const char *own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat st;
        if (here && ::stat(own, &st) == 0 && *here == FileId{st.st_dev, st.st_ino})
            return number;
    }
    return std::nullopt;
}

std::optional<FileId> identityOf(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

} // namespace keyconv
