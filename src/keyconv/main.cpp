// keyconv: converts Linux console keymap sources into a Zv zmap file or the
// evdev keyboard handler's compiled-in default keymap header.
#include "driver/driver.h"

int main(int argc, char **argv)
{
    return keyconv::runKeyconv(std::vector<std::string>(argv, argv + argc));
}
