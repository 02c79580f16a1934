// SPDX-License-Identifier: MIT
// keyconv: converts Linux console keymap sources into a Zv zmap file or the
// evdev keyboard handler's compiled-in default keymap header.
#include "driver/driver.h"
#include "platform/process.h"

int main(int argc, char **argv)
{
    keyconv::prepareProcess();
    // Out of memory outside the steps: while reading, as those steps are.
    return keyconv::runGuarded("keyconv", 4, [&] {
        return keyconv::runKeyconv(std::vector<std::string>(argv, argv + argc));
    });
}
