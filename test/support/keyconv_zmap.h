// SPDX-License-Identifier: MIT
#pragma once
// keyconv's reader and zmap writer in the test's own process: much cheaper
// than the program for tests that convert hundreds of keymaps.

#include <optional>
#include <string>
#include <vector>

#include "keyboardmap.h"
#include "model/mappingtable.h"
#include "reader/keymapreader.h"
#include "writers/zmapwriter.h"

namespace testsupport {

// The zmap keyconv makes of the keymap source file `path`, nothing where
// keyconv would end with an error; `warnings` counts its warnings.
inline std::optional<std::string> keyconvZmap(const std::string &path, int32_t &warnings)
{
    keyconv::InputFile in(path);
    if (!in.open())
        return std::nullopt;
    keyconv::MappingTable keymap;
    std::vector<ZKeyboardMap::Composing> compose;
    warnings = 0;
    keyconv::KeymapReader reader(keymap, compose, warnings, keyconv::WarningLog([](std::string_view) {}));
    keyconv::MemoryDevice out;
    if (!reader.read(in) || !keyconv::writeZmap(out, keymap.records(), compose))
        return std::nullopt;
    return out.bytes();
}

} // namespace testsupport
