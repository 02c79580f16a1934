// SPDX-License-Identifier: MIT
// xkb2zmap: converts an XKB keyboard layout, compiled by libxkbcommon, into
// a Zv zmap file or the evdev keyboard handler's default keymap header.
#include "driver.h"
#include "platform/process.h"

int main(int argc, char **argv)
{
    keyconv::prepareProcess();
    return xkb2zmap::runXkb2zmap(std::vector<std::string>(argv, argv + argc),
                                 xkb2zmap::standardStreams());
}
