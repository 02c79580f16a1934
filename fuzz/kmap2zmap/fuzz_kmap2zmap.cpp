// SPDX-License-Identifier: MIT
// Arbitrary bytes as a keymap source file, read as kmap2zmap reads it (the
// console's rules and vocabulary) and through both output forms, once with
// every warning and once with only those that lose a character. Besides the
// sanitizers' findings it checks what every run must guarantee: the output
// checks of fuzz_kmap, warnings in the fixed format and each counted, and a
// quiet run that gives exactly the warnings of the full run that lose a
// character, in the same order; zmapdump reads the zmap back with --kmap
// and --diff.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../readback.h"
#include "../support.h"
#include "model/mappingtable.h"
#include "reader/keymapreader.h"
#include "symbols.h"

namespace {

struct Run {
    bool parsed = false;
    int32_t count = 0;
    int32_t losses = 0;
    std::vector<std::string> warnings;
    keyconv::MappingTable keymap;
    std::vector<ZKeyboardMap::Composing> keycompose;
};

void read(const std::string &name, bool quiet, Run &run)
{
    static const kmap2zmap::ConsoleSymbols symbols;
    keyconv::InputFile in(name);
    FUZZ_CHECK(in.open());
    keyconv::ReaderRules rules;
    rules.symbols = &symbols;
    rules.number = keyconv::toConsoleNumber;
    rules.console = true;
    rules.quiet = quiet;
    keyconv::KeymapReader reader(
        run.keymap, run.keycompose, run.count,
        keyconv::WarningLog([&run](std::string_view line) { run.warnings.emplace_back(line); }),
        rules);
    run.parsed = reader.read(in);
    reader.finish(true);
    run.losses = reader.lossCount();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    fuzzsupport::ScratchDir dir;
    if (!dir.valid())
        return 0;
    // The same text as "fuzz.kmap" and as "fuzz.inc", so that an "include fuzz"
    // line in it reaches a real file (and through it a cycle).
    const std::string name = dir.write("fuzz.kmap", bytes);
    dir.link("fuzz.kmap", "fuzz.inc");

    Run full, quiet;
    read(name, false, full);
    read(name, true, quiet);

    FUZZ_CHECK(static_cast<std::size_t>(full.count) == full.warnings.size());
    FUZZ_CHECK(full.losses <= full.count);
    for (const std::string &w : full.warnings)
        FUZZ_CHECK(w.rfind("Warning: keymap file '", 0) == 0);
    // Quiet leaves out exactly the warnings that lose nothing.
    FUZZ_CHECK(quiet.count == full.losses && quiet.losses == full.losses);
    std::size_t at = 0;
    for (const std::string &w : quiet.warnings) {
        while (at < full.warnings.size() && full.warnings[at] != w)
            ++at;
        FUZZ_CHECK(at < full.warnings.size());
        ++at;
    }
    FUZZ_CHECK(quiet.parsed == full.parsed);
    FUZZ_CHECK(std::equal(quiet.keymap.records().begin(), quiet.keymap.records().end(),
                          full.keymap.records().begin(), full.keymap.records().end(),
                          [](const ZKeyboardMap::Mapping &a, const ZKeyboardMap::Mapping &b) {
                              return a.keycode == b.keycode && a.modifiers == b.modifiers
                                     && a.unicode == b.unicode && a.zvcode == b.zvcode
                                     && a.flags == b.flags && a.special == b.special;
                          }));
    if (!full.parsed)
        return 0;
    fuzzsupport::checkOutput(full.keymap.records(), full.keycompose);
    fuzzsupport::readBack(full.keymap.records(), full.keycompose);
    return 0;
}
