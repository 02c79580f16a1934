// SPDX-License-Identifier: MIT
// The round trip of zmapdump --keys and --type over every zmap of a
// directory: for each map, the text of every character it types
// (zmapdump::charactersOf) through keysFor, the words back through
// parseEvents and typeEvents. Prints one line per map that does not give
// its text back, and the totals: maps, characters, characters typed back,
// characters that no keys type (each named by a compose rule the keys
// cannot reach), and the processor time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "keyboardmap.h"
#include "typing.h"
#include "zmapdump.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: typing_roundtrip DIR\n");
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".zmap")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::size_t maps = 0, characters = 0, back = 0, missing = 0, failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string why;
        ZKeyboardMap::Zmap zmap;
        if (!in || !ZKeyboardMap::loadZmap(bytes, zmap, &why)) {
            std::printf("%s: cannot be read %s\n", file.c_str(), why.c_str());
            ++failed;
            continue;
        }
        ++maps;
        const std::u16string text = zmapdump::charactersOf(zmap);
        const zmapdump::KeysAnswer answer = zmapdump::keysFor(text, zmap);
        std::u16string expected;
        for (const char16_t c : text)
            if (std::find(answer.missing.begin(), answer.missing.end(), c) == answer.missing.end())
                expected += c;
        const zmapdump::KeyWords words(zmap.keymap);
        const auto events = zmapdump::parseEvents(answer.words, zmap.keymap, words, why);
        const std::string typed = events ? zmapdump::typeEvents(*events, zmap, false) : "";
        characters += text.size();
        missing += answer.missing.size();
        if (!events || typed != zmapdump::utf8Text(expected) + "\n") {
            std::printf("%s: the keys do not type the text back %s\n", file.c_str(), why.c_str());
            ++failed;
            continue;
        }
        back += expected.size();
    }
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("maps %zu, characters %zu, typed back %zu, typed by no keys %zu, maps failing %zu, "
                "%.2f s\n",
                maps, characters, back, missing, failed, seconds);
    return failed == 0 ? 0 : 1;
}
