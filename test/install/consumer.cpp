// SPDX-License-Identifier: MIT
// A program outside this project that reads zmap files: it sees only the
// installed header, which must compile on its own.
#include <keyconv/keyboardmap.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ZKeyboardMap::Zmap zmap;
    std::string error;
    if (!ZKeyboardMap::loadZmap(bytes, zmap, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%zu mapping records, %zu compose rules\n", zmap.keymap.size(),
                zmap.keycompose.size());
    return 0;
}
