// SPDX-License-Identifier: MIT
// zmapdump: shows, checks, converts, draws or compares zmap keyboard map files.
#include <csignal>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/posix.h"
#include "platform/process.h"
#include "platform/standarderror.h"
#include "platform/termination.h"
#include "zmapdump.h"

int main(int argc, char **argv)
{
    // A pipe whose reader ended makes a write fail, which ends the run with
    // status 4, instead of killing it.
    std::signal(SIGPIPE, SIG_IGN);
    // --gallery writes files: a signal that ends the run removes those it
    // made and leaves the others as they were.
    std::signal(SIGXFSZ, SIG_IGN);
    keyconv::termination::installHandlers();
    // Out of memory is trouble, as for --diff, and a file not readable.
    return keyconv::runGuarded("zmapdump", 2, [&] {
        // A descriptor of its own: closing it leaves standard output as it was.
        zmapdump::DescriptorOutput out(keyconv::posix::duplicate(STDOUT_FILENO));
        std::string err;
        int status = 2;
        try {
            status = zmapdump::run(std::vector<std::string>(argv, argv + argc), out, err, STDIN_FILENO);
        } catch (const std::bad_alloc &) {
            // The memory of the run is free again: what it found so far is
            // printed first.
            err += "zmapdump: out of memory\n";
        }
        keyconv::writeStandardError(keyconv::forStandardError(err));
        return status;
    });
}
