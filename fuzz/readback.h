// SPDX-License-Identifier: MIT
#pragma once
// A zmap that a conversion wrote, read back by zmapdump as a user would:
// --kmap must turn it into source (exactly, or saying what it cannot say)
// and --diff must find it the same as itself, once from standard input and
// once by name.
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "check.h"
#include "keyboardmap.h"
#include "platform/file.h"
#include "platform/posix.h"
#include "writers/zmapwriter.h"
#include "zmapdump.h"

namespace fuzzsupport {

inline void readBack(const std::vector<ZKeyboardMap::Mapping> &records,
                     const std::vector<ZKeyboardMap::Composing> &keycompose)
{
    keyconv::MemoryDevice zmap;
    FUZZ_CHECK(keyconv::writeZmap(zmap, records, keycompose));
    const int fd = ::memfd_create("readback", MFD_CLOEXEC);
    if (fd < 0)
        return;
    keyconv::FileDescriptor owned(fd);
    FUZZ_CHECK(keyconv::posix::writeAll(fd, zmap.bytes()));
    const auto run = [fd](const std::vector<std::string> &args, std::string &out, std::string &err) {
        FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
        out.clear();
        err.clear();
        return zmapdump::run(args, out, err, fd);
    };
    std::string out, err;
    const int kmap = run({"zmapdump", "--kmap", "-"}, out, err);
    FUZZ_CHECK(kmap == zmapdump::StatusOk || kmap == zmapdump::StatusNotExact);
    FUZZ_CHECK((kmap == zmapdump::StatusOk) == err.empty());
    FUZZ_CHECK(!out.empty());
    const int diff = run({"zmapdump", "--diff", "-", "/proc/self/fd/" + std::to_string(fd)}, out, err);
    FUZZ_CHECK(diff == zmapdump::DiffSame && err.empty());
}

} // namespace fuzzsupport
