// SPDX-License-Identifier: MIT
#pragma once
// Shared by the kmap2zmap tests: reads keymap sources as kmap2zmap reads them,
// in this process, and keeps the warnings; and holds a result up to what the
// console's own keymap loader makes of the same keymap, where loadkeys is
// installed.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keyboardmap.h"
#include "reader/keymapreader.h"
#include "support/consoledata.h"
#include "support/loadkeys_table.h"
#include "support/reader_harness.h"
#include "support/run.h"
#include "symbols.h"

// Records compared field by field.
namespace ZKeyboardMap {
inline bool operator==(const Mapping &a, const Mapping &b)
{
    return a.keycode == b.keycode && a.unicode == b.unicode && a.zvcode == b.zvcode
           && a.modifiers == b.modifiers && a.flags == b.flags && a.special == b.special;
}
inline bool operator==(const Composing &a, const Composing &b)
{
    return a.first == b.first && a.second == b.second && a.result == b.result;
}
} // namespace ZKeyboardMap

namespace consoletest {

// kmap2zmap's rules.
inline keyconv::ReaderRules consoleRules(std::vector<std::string> include_dirs, bool quiet)
{
    static const kmap2zmap::ConsoleSymbols symbols;
    keyconv::ReaderRules rules;
    rules.symbols = &symbols;
    rules.number = keyconv::toConsoleNumber;
    rules.console = true;
    rules.include_dirs = std::move(include_dirs);
    rules.quiet = quiet;
    return rules;
}

// One run's reader, with kmap2zmap's rules and its warnings captured.
class ConsoleReader : public readertest::Reader {
public:
    explicit ConsoleReader(std::vector<std::string> include_dirs = {}, bool quiet = false)
        : Reader(consoleRules(std::move(include_dirs), quiet))
    {
    }

    // Reads `name` as the only input and finishes the run.
    bool convert(const std::string &name, bool default_compose = true)
    {
        const bool parsed = read(name);
        reader().finish(default_compose);
        return parsed;
    }

    ZKeyboardMap::Zmap zmap() const { return {keymap(), keycompose()}; }
};

// loadkeys of Debian's kbd package: the one on PATH, or one unpacked into
// the cache by bench/common.sh; nullopt when there is none.
inline std::optional<std::string> loadkeysBinary()
{
    for (const std::string &candidate :
         {std::string("/usr/bin/loadkeys"), std::string("/bin/loadkeys"),
          testsupport::cacheDir() + "/kbd/root/usr/bin/loadkeys",
          testsupport::cacheDir() + "/kbd/root/bin/loadkeys"}) {
        if (testsupport::fileExists(candidate))
            return candidate;
    }
    return std::nullopt;
}

// Declares `name`, the loadkeys binary; skips the test where there is none,
// or fails it when KEYCONV_REQUIRE_LOADKEYS=1 asks for one.
#define LOADKEYS_OR_SKIP(name)                                                                     \
    const auto name = consoletest::loadkeysBinary();                                               \
    do {                                                                                           \
        if (!name) {                                                                               \
            if (testsupport::environment("KEYCONV_REQUIRE_LOADKEYS") == "1")                       \
                FAIL() << "no loadkeys, and KEYCONV_REQUIRE_LOADKEYS=1 requires it";               \
            GTEST_SKIP() << "no loadkeys (Debian package kbd) to compare with";                    \
        }                                                                                          \
    } while (0)

// What loadkeys makes of the keymap at `keymap`; nullopt when it refuses it.
// loadkeys gets the files kmap2zmap reads and no others, whatever this
// machine has installed: it runs in the keymap's directory (which it always
// searches first), and LOADKEYS_INCLUDE_PATH names the one other directory
// kmap2zmap searches, the `include` beside it. Set, that variable replaces
// loadkeys's own search near the working directory, near the keymap and
// under /usr/share/keymaps. It holds one directory only: loadkeys 2.5 cuts
// a list of several at the first one where it finds an include. kmap2zmap,
// run in the same directory, searches exactly these two.
inline std::optional<loadkeys::Table> loadkeysTable(const std::string &loadkeys_binary,
                                                    const std::string &keymap)
{
    namespace fs = std::filesystem;
    const fs::path path = fs::absolute(keymap);
    const fs::path directory = path.parent_path();
    const fs::path beside = directory.parent_path() / "include";
    testsupport::ChildOptions options;
    options.cwd = directory.string();
    options.environment = {"LOADKEYS_INCLUDE_PATH="
                           + (fs::is_directory(beside) ? beside : directory).string()};
    const testsupport::RunResult r =
        testsupport::Child(loadkeys_binary, {"--unicode", "--mktable", "./" + path.filename().string()},
                           options)
            .finish();
    if (r.status != 0)
        return std::nullopt;
    return loadkeys::parseMktable(r.out);
}

// A readable list of what `c` misses.
inline std::string describeMisses(const loadkeys::Comparison &c, std::size_t at_most = 20)
{
    std::string text;
    char line[96];
    for (std::size_t i = 0; i < c.misses.size() && i < at_most; ++i) {
        const loadkeys::Miss &m = c.misses[i];
        std::snprintf(line, sizeof line, "key %d set %d: %s%04X, zmap %s%04X\n", m.keycode, m.set,
                      m.dead ? "dead key 0x" : "U+", unsigned(m.wanted), m.got ? "U+" : "none ", m.got ? unsigned(*m.got) : 0u);
        text += line;
    }
    for (std::size_t i = 0; i < c.accents_missed.size() && i < at_most; ++i) {
        const loadkeys::Accent &a = c.accents_missed[i];
        std::snprintf(line, sizeof line, "accent U+%04X U+%04X -> U+%04X\n", unsigned(a.diacritic),
                      unsigned(a.base), unsigned(a.result));
        text += line;
    }
    return text;
}

} // namespace consoletest
