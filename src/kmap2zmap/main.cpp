// SPDX-License-Identifier: MIT
// kmap2zmap: converts Linux console keymaps into a Zv zmap file or the evdev
// keyboard handler's default keymap header, reading them as the console's
// keymap loader does.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "driver.h"
#include "keymapsearch.h"
#include "platform/process.h"

int main(int argc, char **argv)
{
    // Looked at before prepareProcess() opens a closed standard output on
    // /dev/null: what nobody can receive is a failed write.
    const bool output_open = ::fcntl(STDOUT_FILENO, F_GETFD) >= 0 || errno != EBADF;
    keyconv::prepareProcess();
    return keyconv::runGuarded("kmap2zmap", 4, [&] {
        return kmap2zmap::runKmap2zmap(std::vector<std::string>(argv, argv + argc),
                                       kmap2zmap::standardStreams(output_open), kmap2zmap::systemKeymapDirs());
    });
}
