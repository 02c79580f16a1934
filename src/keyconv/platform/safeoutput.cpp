#include "platform/safeoutput.h"

#include "platform/posix.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyconv {

namespace {

bool fileExists(const std::string &name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

std::string resolveLinks(const std::string &name)
{
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return name;
    char *real = ::realpath(name.c_str(), nullptr);
    if (!real)
        return name;
    std::string out(real);
    std::free(real);
    return out;
}

std::string baseName(const std::string &p)
{
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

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

} // namespace

bool SafeOutput::open()
{
    if (m_name.find('\0') != std::string::npos)
        return false;
    const bool existed = fileExists(m_name);
    if (!m_file.openForWriting())
        return false;
    m_created = !existed;
    m_target = resolveLinks(m_name);
    return true;
}

void SafeOutput::abandon()
{
    if (m_created)
        ::unlink(m_target.c_str());
    m_created = false;
}

bool SafeOutput::write(const std::function<bool(OutputFile &)> &writer)
{
    struct stat st;
    if (::fstat(m_file.descriptor(), &st) != 0) {
        abandon();
        return false;
    }
    // Devices and pipes cannot be replaced; they get the bytes directly.
    if (!S_ISREG(st.st_mode))
        return writer(m_file) && m_file.flush();

    const std::string dir = path::directoryOf(m_target);
    std::string tmpname = path::join(dir, "." + baseName(m_target) + ".XXXXXX");
    FileDescriptor tmpfd(::mkstemp(tmpname.data()));
    if (!tmpfd.valid()) {
        // Also when the name is too long for a temporary beside it.
        tmpname = path::join(dir, ".keyconv.XXXXXX");
        tmpfd.reset(::mkstemp(tmpname.data()));
    }
    if (!tmpfd.valid())
        return writeInPlace(writer);

    OutputFile tmp(tmpname);
    tmp.adopt(std::move(tmpfd));
    bool ok = writer(tmp) && tmp.flush();
    ok = ok && ::fchmod(tmp.descriptor(), st.st_mode & 07777) == 0;
    if (ok && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Keep the owner where we may; an unprivileged user cannot, and that
        // is no reason to fail.
        [[maybe_unused]] const int ignored = ::fchown(tmp.descriptor(), st.st_uid, st.st_gid);
    }
    ok = tmp.close() && ok;
    ok = ok && ::rename(tmpname.c_str(), m_target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpname.c_str());
        abandon();
        return false;
    }
    m_created = false;
    return true;
}

bool SafeOutput::writeInPlace(const std::function<bool(OutputFile &)> &writer)
{
    // No temporary can be made beside the output (a read-only directory):
    // write over the file itself, but keep the old bytes to put back.
    std::string old;
    bool have_old = true;
    {
        FileDescriptor reader(posix::openFile(m_target, O_RDONLY));
        have_old = reader.valid() && readWhole(reader.get(), old);
    }
    const int fd = m_file.descriptor();
    bool ok = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
    ok = ok && writer(m_file) && m_file.flush();
    if (!ok) {
        if (m_created) {
            abandon();
        } else if (have_old) {
            if (::ftruncate(fd, 0) == 0)
                posix::writeAllAt(fd, old, 0);
        }
    }
    return ok;
}

} // namespace keyconv
