// SPDX-License-Identifier: MIT
// kmap2zmap: converts Linux console keymaps into a Zv zmap file or the evdev
// keyboard handler's default keymap header, reading them as the console's
// keymap loader does.
#include "driver.h"
#include "keymapsearch.h"
#include "platform/process.h"

int main(int argc, char **argv)
{
    keyconv::prepareProcess();
    return keyconv::runGuarded("kmap2zmap", 4, [&] {
        return kmap2zmap::runKmap2zmap(std::vector<std::string>(argv, argv + argc),
                                       kmap2zmap::standardStreams(), kmap2zmap::systemKeymapDirs());
    });
}
