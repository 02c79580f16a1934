// zmapdump: shows, checks or converts a zmap keyboard map file.
#include <string_view>
#include <unistd.h>

#include "platform/posix.h"
#include "platform/standarderror.h"
#include "zmapdump.h"

int main(int argc, char **argv)
{
    std::string out, err;
    int status = zmapdump::run(std::vector<std::string>(argv, argv + argc), out, err);
    if (!keyconv::posix::writeAll(STDOUT_FILENO, out)) {
        err += "zmapdump: cannot write to standard output\n";
        status = zmapdump::StatusWriteFailed;
    }
    keyconv::writeStandardError(err);
    return status;
}
