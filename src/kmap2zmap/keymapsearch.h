// SPDX-License-Identifier: MIT
#pragma once
// Keymaps named on the command line by their bare name, as the console's
// keymap loader finds them: "de" is de.kmap.gz somewhere below
// /usr/share/keymaps.

#include <optional>
#include <string>
#include <vector>

namespace kmap2zmap {

// The file a bare keymap name stands for: below the first of `dirs` that
// holds one, at any depth, the keymap named `name`, `name`.kmap or
// `name`.map, each also with .gz appended. Of several, the one nearest to
// its directory wins, then the first of those suffixes, then the path in
// byte order. nullopt when there is none. A name with a "/" in it is no bare
// name and is never looked for.
std::optional<std::string> findKeymap(const std::string &name, const std::vector<std::string> &dirs);

// Where the console's loader looks for an include last: include,
// i386/include and mac/include of each of `dirs`, those that are directories.
std::vector<std::string> systemIncludeDirs(const std::vector<std::string> &dirs);

// The system's keymap directories, fixed at build time.
std::vector<std::string> systemKeymapDirs();

} // namespace kmap2zmap
