// SPDX-License-Identifier: MIT
#include "platform/safeoutput.h"

#include "platform/posix.h"
#include "platform/standarderror.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyconv {

namespace {

// Attempts at an output name that others create or remove at the same time.
constexpr int OpenAttempts = 8;
// Attempts at a free temporary name.
constexpr int TemporaryAttempts = 100;

// Opens an output that is there. A regular file is opened for reading too
// where its permission bits allow, so that its old bytes can be read back if
// it has to be written in place; anything else write-only (a named pipe open
// for reading would have a reader: itself). Non-blocking for the open only:
// a named pipe without a reader would otherwise hold the run for ever; it is
// not writable instead.
FileDescriptor openExisting(const std::string &name)
{
    struct stat st;
    if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        FileDescriptor fd(posix::openFile(name, O_RDWR | O_NONBLOCK | O_NOCTTY));
        if (fd.valid() && regularFileSize(fd.get()).has_value())
            return fd;
    }
    return FileDescriptor(posix::openFile(name, O_WRONLY | O_NONBLOCK | O_NOCTTY));
}

// Drops an OutputFile's write guard when it goes.
class GuardedWrites {
public:
    GuardedWrites(OutputFile &file, OutputFile::WriteGuard guard) : m_file(file)
    {
        m_file.guardWrites(std::move(guard));
    }
    ~GuardedWrites() { m_file.guardWrites({}); }
    GuardedWrites(const GuardedWrites &) = delete;
    GuardedWrites &operator=(const GuardedWrites &) = delete;

private:
    OutputFile &m_file;
};

std::string randomSuffix()
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string suffix(6, '\0');
    for (char &c : suffix)
        c = Letters[random() % (sizeof Letters - 1)];
    return suffix;
}

} // namespace

// A temporary file beside the output, in the output's directory. It goes
// again unless it was put in place of the output; a signal that ends the
// process removes it too.
class Temporary {
public:
    // `mode`: the permission bits it is made with, less the umask.
    Temporary(const DirectoryEntry &output, mode_t mode) : m_output(output), m_file(std::string())
    {
        for (int attempt = 0; attempt < TemporaryAttempts; ++attempt) {
            const std::string suffix = randomSuffix();
            if (tryCreate("." + output.name() + "." + suffix, mode))
                return;
            // Also when the name is too long for a temporary beside it.
            if (errno == ENAMETOOLONG && tryCreate(".keyconv." + suffix, mode))
                return;
            if (errno != EEXIST && errno != ENAMETOOLONG)
                return;
        }
    }
    ~Temporary() { discard(); }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    bool valid() const { return !m_name.empty(); }
    OutputFile &file() { return m_file; }
    const FileId &id() const { return m_id; }

    // Renames the temporary over the output, or only where the output's
    // name is free when `replace` is false; false when that is refused.
    bool putInPlace(bool replace = true)
    {
        if (!(replace ? m_output.replaceWithSibling(m_name) : m_output.takeSiblingName(m_name)))
            return false;
        m_removal.cancel();
        m_name.clear();
        return true;
    }

    void discard() noexcept
    {
        if (m_name.empty())
            return;
        termination::Block block;
        m_output.removeSiblingIf(m_name, m_id);
        m_removal.cancel();
        m_name.clear();
    }

private:
    bool tryCreate(std::string name, mode_t mode)
    {
        termination::Block block;
        FileDescriptor fd(m_output.openSibling(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, mode));
        if (!fd.valid())
            return false;
        const auto id = identityOf(fd.get());
        if (!id) {
            const int error = errno;
            ::unlinkat(m_output.directory(), name.c_str(), 0);
            errno = error;
            return false;
        }
        m_id = *id;
        m_removal = termination::Removal(m_output.directory(), name, m_id);
        m_file.adopt(std::move(fd));
        m_name = std::move(name);
        return true;
    }

    const DirectoryEntry &m_output;
    std::string m_name; // empty when there is no temporary (any more)
    FileId m_id;
    OutputFile m_file;
    termination::Removal m_removal;
};


SafeOutput::SafeOutput(std::string name) : m_name(std::move(name)), m_file(m_name) {}

SafeOutput::SafeOutput(std::string name, int directory, std::string entry)
    : m_name(std::move(name)), m_directory(directory), m_entry_name(std::move(entry)), m_file(m_name)
{
}

SafeOutput::~SafeOutput() { abandon(); }

bool SafeOutput::open()
{
    if (m_directory >= 0)
        return openInDirectory();
    if (m_name.find('\0') != std::string::npos)
        return false;
    // A descriptor that the process holds is written through, never replaced.
    if (const auto entry = DirectoryEntry::resolve(m_name))
        if (const auto own = entry->ownDescriptor())
            return adoptOwnDescriptor(*own);
    for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
        FileDescriptor fd = openExisting(m_name);
        if (fd.valid())
            return adoptExisting(std::move(fd));
        if (errno != ENOENT)
            return false;
        switch (prepareMissing()) {
        case Creation::Prepared:
            return true;
        case Creation::Raced:
            continue;
        case Creation::Failed:
            return false;
        }
    }
    return false;
}

bool SafeOutput::adoptOwnDescriptor(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY)
        return false;
    // A duplicate shares the offset and the mode; closing it leaves the
    // descriptor itself open.
    FileDescriptor copy(posix::duplicate(fd));
    if (!copy.valid())
        return false;
    m_file.adopt(std::move(copy));
    return true;
}

bool SafeOutput::adoptExisting(FileDescriptor fd)
{
    const int flags = ::fcntl(fd.get(), F_GETFL);
    struct stat st;
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0
        || ::fstat(fd.get(), &st) != 0)
        return false;
    if (S_ISREG(st.st_mode)) {
        // The file to replace must be the file just opened: the name may
        // have been turned into a link elsewhere since, or reach a file that
        // no directory names.
        auto entry = DirectoryEntry::resolve(m_name);
        if (!entry || entry->identity() != FileId{st.st_dev, st.st_ino})
            return false;
        m_entry.emplace(std::move(*entry));
        m_readable = (flags & O_ACCMODE) == O_RDWR;
    }
    m_file.adopt(std::move(fd));
    return true;
}

SafeOutput::Creation SafeOutput::prepareMissing()
{
    // The name reaches nothing: a missing file, or a link to one (which the
    // system's own lookup just followed, with its rules for links in shared
    // directories). The file is made where the name leads, under a temporary
    // name, and takes the output's name once it is complete.
    auto entry = DirectoryEntry::resolve(m_name);
    if (!entry)
        return Creation::Failed;
    if (entry->identity())
        return Creation::Raced;
    m_entry.emplace(std::move(*entry));
    m_fresh = std::make_unique<Temporary>(*m_entry, 0666);
    if (!m_fresh->valid()) {
        m_fresh.reset();
        m_entry.reset();
        return Creation::Failed;
    }
    return Creation::Prepared;
}

bool SafeOutput::openInDirectory()
{
    auto entry = DirectoryEntry::inDirectory(m_directory, m_entry_name);
    if (!entry)
        return false;
    // A directory cannot be renamed over; anything else under the name is
    // replaced when the output is complete.
    struct stat st;
    if (::fstatat(entry->directory(), m_entry_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(st.st_mode))
        return false;
    m_entry.emplace(std::move(*entry));
    m_fresh = std::make_unique<Temporary>(*m_entry, 0666);
    if (!m_fresh->valid()) {
        m_fresh.reset();
        m_entry.reset();
        return false;
    }
    return true;
}

void SafeOutput::abandon() noexcept
{
    m_fresh.reset();
}

bool SafeOutput::writeFresh(const std::function<bool(OutputFile &)> &writer)
{
    try {
        OutputFile &out = m_fresh->file();
        bool ok = writer(out) && out.flush() && posix::sync(out.descriptor());
        ok = out.close() && ok;
        if (!ok) {
            abandon();
            return false;
        }
    } catch (...) {
        abandon();
        throw;
    }
    const bool replace = m_directory >= 0;
    const FileId id = m_fresh->id();
    {
        termination::Block block;
        if (termination::pending() || !m_fresh->putInPlace(replace)) {
            abandon();
            return false;
        }
        m_fresh.reset();
        if (!replace) {
            // The system's own lookup of the name must reach the new file
            // as well; a name changed under the run meanwhile gets nothing.
            // (No allocation here: memory may have run out.)
            FileDescriptor check(::open(m_name.c_str(), O_PATH | O_CLOEXEC));
            if (!check.valid() || identityOf(check.get()) != id) {
                m_entry->removeIf(id);
                return false;
            }
        }
    }
    m_entry->syncDirectory();
    return true;
}

bool SafeOutput::write(const std::function<bool(OutputFile &)> &writer)
{
    m_note.clear();
    if (m_fresh)
        return writeFresh(writer);
    if (m_file.descriptor() < 0)
        return false;
    // Devices, pipes and the process's own descriptors cannot be replaced;
    // they get the bytes directly. What was gathered for standard error goes
    // first: the output may be standard error itself.
    if (!m_entry) {
        flushStandardError();
        return writer(m_file) && m_file.flush();
    }

    struct stat st;
    if (::fstat(m_file.descriptor(), &st) != 0)
        return false;
    {
        Temporary tmp(*m_entry, 0600);
        if (!tmp.valid())
            return overwriteInPlace(writer);
        OutputFile &out = tmp.file();
        bool ok = writer(out) && out.flush();
        if (ok && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
            // Keep the owner where we may; an unprivileged user cannot, and
            // that is no reason to fail.
            [[maybe_unused]] const int ignored = ::fchown(out.descriptor(), st.st_uid, st.st_gid);
        }
        // After the owner: a change of owner clears set-ID bits.
        ok = ok && ::fchmod(out.descriptor(), st.st_mode & 07777) == 0;
        // On the device before it takes the output's name: after a power
        // cut the name holds either the old file or the whole new one.
        ok = ok && posix::sync(out.descriptor());
        ok = out.close() && ok;
        if (!ok) {
            tmp.discard();
            return false;
        }
        bool placed = false;
        {
            termination::Block block;
            // A signal that came meanwhile ends the run before it completes
            // the output; the handler runs when the block ends.
            if (termination::pending()) {
                tmp.discard();
                return false;
            }
            placed = tmp.putInPlace();
        }
        if (placed) {
            // The rename itself, on the device.
            m_entry->syncDirectory();
            return true;
        }
        // The name cannot be renamed over although the file is open for
        // writing: a file mounted over the name, or another user's file in a
        // sticky directory. Write it in place instead.
        tmp.discard();
        return overwriteInPlace(writer);
    }
}

bool SafeOutput::refuseInPlace(std::string_view why)
{
    m_note = "The output '" + std::string(upToNul(m_name))
             + "' cannot be replaced, and writing it in place " + std::string(why)
             + "; it was left as it was.\n";
    return false;
}

bool SafeOutput::overwriteInPlace(const std::function<bool(OutputFile &)> &writer)
{
    const int fd = m_file.descriptor();
    const std::optional<uint64_t> old_size = regularFileSize(fd);
    if (!m_readable || !old_size)
        return refuseInPlace("needs its old bytes to be readable");
    // The size of the new output, for the checks before the file is touched.
    uint64_t new_size = 0;
    {
        OutputFile counter(m_name);
        counter.countOnly();
        if (!writer(counter) || !counter.flush())
            return false;
        new_size = counter.written();
    }
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && new_size > limit.rlim_cur)
        return refuseInPlace("would pass the file size limit");
    // Where the file system can, the blocks are reserved first.
    if (new_size > *old_size
        && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(new_size)) != 0
        && (errno == ENOSPC || errno == EDQUOT))
        return refuseInPlace("needs more room than the file system has");

    // The old bytes that the new ones cover, read just before each write
    // reaches them: memory for no more than the new output.
    const auto keep = static_cast<std::size_t>(std::min(*old_size, new_size));
    const std::unique_ptr<char[]> old(new char[keep]);
    std::size_t saved = 0;
    // No signal from outside runs its handler while the file holds neither
    // the old bytes nor the whole new ones (see termination.h); a fault's
    // handler puts the saved bytes back itself.
    termination::Block block;
    termination::Restoration restoration(fd, old.get(), *old_size);
    const auto putBack = [&]() noexcept {
        // Whatever the writer left buffered must never reach the file.
        m_file.discard();
        const bool restored = posix::writeAllAt(fd, std::string_view(old.get(), saved), 0)
                              && posix::truncate(fd, static_cast<off_t>(*old_size));
        posix::sync(fd);
        restoration.cancel();
        return restored;
    };
    bool ok = false;
    try {
        GuardedWrites guard(m_file, [&](uint64_t offset, std::size_t size) {
            const uint64_t end = std::min<uint64_t>(offset + size, keep);
            while (saved < end) {
                const ssize_t n = posix::readSomeAt(fd, old.get() + saved, end - saved,
                                                    static_cast<off_t>(saved));
                if (n <= 0)
                    return false;
                saved += static_cast<std::size_t>(n);
                restoration.saveUpTo(saved);
            }
            return true;
        });
        ok = ::lseek(fd, 0, SEEK_SET) == 0 && writer(m_file) && m_file.flush()
             && m_file.written() == new_size && posix::sync(fd);
    } catch (...) {
        putBack();
        throw;
    }
    // The old file's tail goes last: once it is cut off, the old bytes
    // cannot all be put back.
    const bool shorter = new_size < *old_size;
    ok = ok && !termination::pending()
         && (!shorter || posix::truncate(fd, static_cast<off_t>(new_size)));
    if (!ok) {
        if (!putBack())
            m_note = "Writing the output '" + std::string(upToNul(m_name))
                     + "' in place failed, and its old bytes could not be put back;"
                       " the file is damaged.\n";
        return false;
    }
    restoration.cancel();
    if (shorter)
        posix::sync(fd);
    return true;
}

} // namespace keyconv
