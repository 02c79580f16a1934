// SPDX-License-Identifier: MIT
// zmapdump: shows, checks or converts a zmap keyboard map file.
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/file.h"
#include "platform/posix.h"
#include "platform/standarderror.h"
#include "zmapdump.h"

int main(int argc, char **argv)
{
    // A descriptor of its own: closing it leaves standard output as it was.
    keyconv::OutputFile out("standard output");
    out.adopt(keyconv::FileDescriptor(keyconv::posix::duplicate(STDOUT_FILENO)));
    std::string err;
    const int status
        = zmapdump::run(std::vector<std::string>(argv, argv + argc), out, err, STDIN_FILENO);
    keyconv::writeStandardError(keyconv::forStandardError(err));
    return status;
}
