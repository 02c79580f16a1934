// SPDX-License-Identifier: MIT
#include "platform/directoryentry.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix.h"

namespace keyconv {

namespace {

// As many links as the kernel follows in one lookup.
constexpr int MaxLinks = 40;

} // namespace

DirectoryEntry::DirectoryEntry(FileDescriptor directory, std::string name)
    : m_directory(std::move(directory)), m_name(std::move(name))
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
        std::string target;
        if (!posix::readLinkAt(dirfd.get(), name, target)) {
            // EINVAL: no link; ENOENT: nothing there yet.
            if (errno != EINVAL && errno != ENOENT)
                return std::nullopt;
            return DirectoryEntry(std::move(dirfd), std::move(name));
        }
        current = path::join(dir, target);
    }
    errno = ELOOP;
    return std::nullopt;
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

std::optional<FileId> identityOf(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

} // namespace keyconv
