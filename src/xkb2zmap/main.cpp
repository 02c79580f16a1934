// SPDX-License-Identifier: MIT
// xkb2zmap: converts an XKB keyboard layout, compiled by libxkbcommon, into
// a Zv zmap file or the evdev keyboard handler's default keymap header.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "driver.h"
#include "platform/process.h"

int main(int argc, char **argv)
{
    // Looked at before prepareProcess() opens a closed standard output on
    // /dev/null: a listing nobody can receive is a failed write.
    const bool output_open = ::fcntl(STDOUT_FILENO, F_GETFD) >= 0 || errno != EBADF;
    keyconv::prepareProcess();
    return keyconv::runGuarded("xkb2zmap", 4, [&] {
        return xkb2zmap::runXkb2zmap(std::vector<std::string>(argv, argv + argc),
                                     xkb2zmap::standardStreams(output_open));
    });
}
