// zmapdump: shows, checks or converts a zmap keyboard map file.
#include <cerrno>
#include <string_view>
#include <unistd.h>

#include "platform/warninglog.h"
#include "zmapdump.h"

namespace {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::string out, err;
    int status = zmapdump::run(std::vector<std::string>(argv, argv + argc), out, err);
    if (!writeAll(STDOUT_FILENO, out)) {
        err += "zmapdump: cannot write to standard output\n";
        status = zmapdump::StatusWriteFailed;
    }
    keyconv::writeStandardError(err);
    return status;
}
