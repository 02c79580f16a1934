// SPDX-License-Identifier: MIT
#pragma once
// A name inside a directory that is held open. Work on the name (create,
// replace, remove) happens in that very directory, even when the path that
// led there is changed meanwhile: another process can swap a directory of
// the path for a link elsewhere, but not the directory already opened.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/file.h"

namespace keyconv {

class DirectoryEntry {
public:
    // The entry that `path` reaches. The directory part is opened as it
    // stands; a symbolic link in the last part is followed, relative to the
    // link's own directory, until a name that is no link or that does not
    // exist, or one in the proc file system, whose links stand for open
    // files rather than paths. nullopt (errno set) when a directory cannot
    // be opened or after more than 40 links.
    static std::optional<DirectoryEntry> resolve(std::string_view path);
    // The entry `name` (one path component, no link followed) of the
    // directory open on `directory`, which it keeps a descriptor of its own
    // for. nullopt (errno set) when the name is no single component or the
    // descriptor cannot be duplicated.
    static std::optional<DirectoryEntry> inDirectory(int directory, std::string_view name);

    int directory() const { return m_directory.get(); }
    // The name inside the directory: one path component.
    const std::string &name() const { return m_name; }

    // The file the entry names now, a link not followed; nullopt when it
    // names none.
    std::optional<FileId> identity() const { return siblingIdentity(m_name); }
    // Opens the entry itself (never through a link), close-on-exec.
    int open(int flags, mode_t mode = 0) const { return openSibling(m_name, flags, mode); }
    // Removes the entry if it still names the file `id`, and only then.
    bool removeIf(const FileId &id) const { return removeSiblingIf(m_name, id); }

    // The same for another name in the same directory (a temporary file).
    // Looking, removing and renaming allocate no memory: they also run when
    // memory has run out.
    std::optional<FileId> siblingIdentity(const std::string &name) const;
    int openSibling(const std::string &name, int flags, mode_t mode = 0) const;
    bool removeSiblingIf(const std::string &name, const FileId &id) const;
    // Puts the file named `sibling` in place of this entry, in one step.
    bool replaceWithSibling(const std::string &sibling) const;
    // Gives the file named `sibling` this entry's name, which must name
    // nothing yet: false (errno EEXIST) when it does.
    bool takeSiblingName(const std::string &sibling) const;
    // Puts the directory's entries (a rename in it) on the device, where the
    // directory may be read; whether that worked is not told.
    void syncDirectory() const;

    // When the entry is one of this process's own open descriptors in the
    // proc file system (/proc/self/fd/N, which /dev/stdout, /dev/fd/N and
    // the like lead to), its number N.
    std::optional<int> ownDescriptor() const;

private:
    DirectoryEntry(FileDescriptor directory, std::string name, bool proc);

    FileDescriptor m_directory;
    std::string m_name;
    bool m_proc = false; // the directory is in the proc file system
};

// Identity of the file open on `fd`.
std::optional<FileId> identityOf(int fd);

} // namespace keyconv
