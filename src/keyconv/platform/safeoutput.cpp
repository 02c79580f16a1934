// SPDX-License-Identifier: MIT
#include "platform/safeoutput.h"

#include "platform/posix.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace keyconv {

namespace {

// Attempts at an output name that others create or remove at the same time.
constexpr int OpenAttempts = 8;
// Attempts at a free temporary name.
constexpr int TemporaryAttempts = 100;

bool readWhole(int fd, std::string &out)
{
    out.clear();
    char buf[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = posix::readSomeAt(fd, buf, sizeof buf, offset);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf, static_cast<std::size_t>(n));
        offset += n;
    }
}

std::string randomSuffix()
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string suffix(6, '\0');
    for (char &c : suffix)
        c = Letters[random() % (sizeof Letters - 1)];
    return suffix;
}

// A temporary file beside the output, in the output's directory. It goes
// again unless it was put in place of the output; a signal that ends the
// process removes it too.
class Temporary {
public:
    explicit Temporary(const DirectoryEntry &output) : m_output(output), m_file(std::string())
    {
        for (int attempt = 0; attempt < TemporaryAttempts; ++attempt) {
            const std::string suffix = randomSuffix();
            if (tryCreate("." + output.name() + "." + suffix))
                return;
            // Also when the name is too long for a temporary beside it.
            if (errno == ENAMETOOLONG && tryCreate(".keyconv." + suffix))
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

    // Renames the temporary over the output; false when that is refused.
    bool putInPlace()
    {
        if (!m_output.replaceWithSibling(m_name))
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
    bool tryCreate(std::string name)
    {
        termination::Block block;
        FileDescriptor fd(m_output.openSibling(name, O_WRONLY | O_CREAT | O_EXCL, 0600));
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

} // namespace

bool SafeOutput::open()
{
    if (m_name.find('\0') != std::string::npos)
        return false;
    for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
        // Non-blocking for the open only: a named pipe without a reader
        // would otherwise hold the run for ever; it is not writable instead.
        FileDescriptor fd(posix::openFile(m_name, O_WRONLY | O_NONBLOCK | O_NOCTTY));
        if (fd.valid())
            return adoptExisting(std::move(fd));
        if (errno != ENOENT)
            return false;
        switch (createMissing()) {
        case Creation::Created:
            return true;
        case Creation::Raced:
            continue;
        case Creation::Failed:
            return false;
        }
    }
    return false;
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
    }
    m_file.adopt(std::move(fd));
    return true;
}

SafeOutput::Creation SafeOutput::createMissing()
{
    // The name reaches nothing: a missing file, or a link to one. Create the
    // file where the name leads, never through a link of the last step.
    auto entry = DirectoryEntry::resolve(m_name);
    if (!entry)
        return Creation::Failed;
    {
        termination::Block block;
        FileDescriptor fd(entry->open(O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666));
        if (!fd.valid())
            return errno == EEXIST ? Creation::Raced : Creation::Failed;
        const auto id = identityOf(fd.get());
        if (!id) {
            ::unlinkat(entry->directory(), entry->name().c_str(), 0);
            return Creation::Failed;
        }
        m_created = *id;
        m_created_removal = termination::Removal(entry->directory(), entry->name(), *id);
        m_file.adopt(std::move(fd));
        m_entry.emplace(std::move(*entry));
    }
    // The system's own lookup of the name, with its rules for links in
    // shared directories, must reach the new file as well.
    FileDescriptor check(posix::openFile(m_name, O_PATH));
    if (!check.valid() || identityOf(check.get()) != m_created) {
        abandon();
        m_file.discard();
        m_file.close();
        m_entry.reset();
        return Creation::Failed;
    }
    return Creation::Created;
}

void SafeOutput::abandon() noexcept
{
    if (!m_created)
        return;
    termination::Block block;
    if (m_entry)
        m_entry->removeIf(*m_created);
    m_created_removal.cancel();
    m_created.reset();
}

bool SafeOutput::write(const std::function<bool(OutputFile &)> &writer)
{
    if (m_file.descriptor() < 0)
        return false;
    // Devices and pipes cannot be replaced; they get the bytes directly.
    if (!m_entry)
        return writer(m_file) && m_file.flush();

    struct stat st;
    if (::fstat(m_file.descriptor(), &st) != 0) {
        abandon();
        return false;
    }
    try {
        Temporary tmp(*m_entry);
        if (!tmp.valid())
            return writeInPlace(writer);
        OutputFile &out = tmp.file();
        bool ok = writer(out) && out.flush();
        if (ok && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
            // Keep the owner where we may; an unprivileged user cannot, and
            // that is no reason to fail.
            [[maybe_unused]] const int ignored = ::fchown(out.descriptor(), st.st_uid, st.st_gid);
        }
        // After the owner: a change of owner clears set-ID bits.
        ok = ok && ::fchmod(out.descriptor(), st.st_mode & 07777) == 0;
        ok = out.close() && ok;
        if (!ok) {
            tmp.discard();
            abandon();
            return false;
        }
        {
            termination::Block block;
            // A signal that came meanwhile ends the run before it completes
            // the output; the handler runs when the block ends.
            if (termination::pending()) {
                tmp.discard();
                abandon();
                return false;
            }
            if (tmp.putInPlace()) {
                m_created_removal.cancel();
                m_created.reset();
                return true;
            }
        }
        // The name cannot be renamed over although the file is open for
        // writing: a file mounted over the name, or another user's file in a
        // sticky directory. Write it in place instead.
        tmp.discard();
    } catch (...) {
        abandon();
        throw;
    }
    return writeInPlace(writer);
}

bool SafeOutput::writeInPlace(const std::function<bool(OutputFile &)> &writer)
{
    // Write over the file itself, but keep the old bytes to put back. They
    // are read through the entry, since the output is open write-only.
    const int fd = m_file.descriptor();
    std::string old;
    bool have_old = false;
    if (!m_created) {
        FileDescriptor reader(m_entry->open(O_RDONLY | O_NONBLOCK | O_NOCTTY));
        have_old = reader.valid() && identityOf(reader.get()) == identityOf(fd)
                   && readWhole(reader.get(), old);
    }
    auto restore = [&]() noexcept {
        // Whatever the writer left buffered must never reach the file.
        m_file.discard();
        if (m_created)
            abandon();
        else if (have_old && posix::truncate(fd, 0))
            posix::writeAllAt(fd, old, 0);
    };
    // No signal handler runs while the file holds neither the old bytes nor
    // the whole new ones (see termination.h).
    termination::Block block;
    bool ok = false;
    try {
        ok = posix::truncate(fd, 0) && ::lseek(fd, 0, SEEK_SET) == 0 && writer(m_file)
             && m_file.flush();
    } catch (...) {
        restore();
        throw;
    }
    if (!ok || termination::pending()) {
        restore();
        return false;
    }
    return true;
}

} // namespace keyconv
