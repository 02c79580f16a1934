// SPDX-License-Identifier: MIT
// Arbitrary bytes as a keymap source file, through the whole conversion to
// both output forms. Besides the sanitizers' findings it checks what every
// run must guarantee: the zmap written is well formed and loads back, its
// mapping table is sorted and free of repeats and of empty records, compose
// rules hold no unresolved character, the header lists the same records, and
// every warning has the fixed format; zmapdump reads the zmap back with
// --kmap and --diff.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../readback.h"
#include "../support.h"
#include "model/mappingtable.h"
#include "reader/keymapreader.h"

using fuzzsupport::ScratchDir;
using keyconv::InputFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    ScratchDir dir;
    if (!dir.valid())
        return 0;
    // The same text as "fuzz.kmap" and as "fuzz.inc", so that an "include fuzz"
    // line in it reaches a real file (and through it a cycle).
    const std::string name = dir.write("fuzz.kmap", bytes);
    dir.link("fuzz.kmap", "fuzz.inc");
    InputFile in(name);
    FUZZ_CHECK(in.open());

    keyconv::MappingTable keymap;
    std::vector<ZKeyboardMap::Composing> keycompose;
    int32_t count = 0;
    std::vector<std::string> warnings;
    keyconv::KeymapReader reader(
        keymap, keycompose, count,
        keyconv::WarningLog([&warnings](std::string_view line) { warnings.emplace_back(line); }));
    const bool parsed = reader.read(in);

    FUZZ_CHECK(static_cast<std::size_t>(count) == warnings.size());
    for (const std::string &w : warnings)
        FUZZ_CHECK(w.rfind("Warning: keymap file '", 0) == 0);
    if (!parsed)
        return 0;

    fuzzsupport::checkOutput(keymap.records(), keycompose);
    fuzzsupport::readBack(keymap.records(), keycompose);
    return 0;
}
