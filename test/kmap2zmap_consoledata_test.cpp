// SPDX-License-Identifier: MIT
// Every keymap of Debian's console-data package through the kmap2zmap
// binary, plain and compressed: each converts, and its zmap loads back in
// order. Where loadkeys is installed, each keymap it accepts is held to what
// `loadkeys --unicode --mktable` makes of it: at least 99.9 % of its
// character cells and 99 % of its accent table kept over the whole package.
// And the cases a user meets: é on de-latin1's dead keys, € on fr-latin9,
// the letters of Polish, Belarusian and Greek keymaps, key codes in
// hexadecimal, and a keymap copied away from its includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "keyboardmap.h"
#include "model/format.h"
#include "support/console_reader.h"
#include "support/consoledata.h"
#include "support/run.h"

using testsupport::readFile;
using testsupport::RunResult;
using testsupport::TempDir;
using namespace ZKeyboardMap;

namespace {

class KmapConsoleData : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_CONSOLE_DATA();
        root = testsupport::consoleDataRoot();
    }

    // The package's keymaps, as paths below `base`.
    static std::vector<std::string> keymaps(const std::string &base)
    {
        namespace fs = std::filesystem;
        std::vector<std::string> found;
        for (const auto &entry : fs::recursive_directory_iterator(base + "/keymaps")) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && (name.ends_with(".kmap") || name.ends_with(".kmap.gz")))
                found.push_back(fs::relative(entry.path(), base).generic_string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Converts `keymap` (relative to `cwd`) into a zmap; nullopt when the
    // run fails or the zmap does not load.
    static std::optional<Zmap> convert(const std::string &keymap, const std::string &cwd,
                                       const TempDir &tmp, std::vector<std::string> options = {},
                                       RunResult *result = nullptr)
    {
        const std::string out = tmp.file("out.zmap");
        options.push_back(keymap);
        options.push_back(out);
        const RunResult r = testsupport::runProgram(KMAP2ZMAP_BINARY, options, cwd);
        if (result)
            *result = r;
        Zmap z;
        if (r.status != 0 || !loadZmap(readFile(out), z))
            return std::nullopt;
        return z;
    }

    static const Mapping *record(const Zmap &z, uint16_t keycode, uint8_t set)
    {
        for (const Mapping &m : z.keymap)
            if (m.keycode == keycode && m.modifiers == set)
                return &m;
        return nullptr;
    }

    std::string root;
};

TEST_F(KmapConsoleData, EveryKeymapConvertsPlainAndCompressed)
{
    TempDir tmp;
    for (const bool compressed : {false, true}) {
        const std::string base = testsupport::consoleDataRoot(compressed);
        const auto maps = keymaps(base);
        EXPECT_EQ(maps.size(), 216u);
        for (const std::string &map : maps) {
            SCOPED_TRACE(map);
            const auto z = convert(map, base, tmp);
            ASSERT_TRUE(z);
            EXPECT_FALSE(z->keymap.empty());
            EXPECT_TRUE(std::is_sorted(z->keymap.begin(), z->keymap.end()));
            EXPECT_EQ(std::adjacent_find(z->keymap.begin(), z->keymap.end(),
                                         [](const Mapping &a, const Mapping &b) {
                                             return a.keycode == b.keycode && a.modifiers == b.modifiers;
                                         }),
                      z->keymap.end());
        }
    }
}

TEST_F(KmapConsoleData, KeepsWhatLoadkeysMakesOfEveryKeymap)
{
    LOADKEYS_OR_SKIP(loadkeys);
    TempDir tmp;
    long cells = 0, kept = 0, accents = 0, accents_kept = 0;
    int accepted = 0;
    std::string losses;
    for (const std::string &map : keymaps(root)) {
        const auto table = consoletest::loadkeysTable(*loadkeys, root + "/" + map);
        if (!table)
            continue;
        ++accepted;
        SCOPED_TRACE(map);
        // In the keymap's directory, as loadkeys ran: both search the same.
        const std::filesystem::path path = root + "/" + map;
        const auto z = convert(path.filename().string(), path.parent_path().string(), tmp);
        ASSERT_TRUE(z) << "loadkeys accepts it";
        const loadkeys::Comparison c = loadkeys::compare(*table, *z);
        cells += c.cells;
        kept += c.kept;
        accents += c.accents;
        accents_kept += c.accents_kept;
        if (c.kept < c.cells || c.accents_kept < c.accents)
            losses += map + ":\n" + consoletest::describeMisses(c, 5);
    }
    EXPECT_GE(accepted, 200);
    EXPECT_GE(kept * 1000, cells * 999) << kept << " of " << cells << " cells\n" << losses;
    EXPECT_GE(accents_kept * 100, accents * 99) << accents_kept << " of " << accents << " entries\n"
                                                << losses;
    RecordProperty("cells", std::to_string(kept) + " of " + std::to_string(cells));
    RecordProperty("accents", std::to_string(accents_kept) + " of " + std::to_string(accents));
}

TEST_F(KmapConsoleData, WhatUsersOfTheseKeymapsType)
{
    TempDir tmp;
    // de-latin1 has dead keys and no compose rules: the console's table
    // makes dead_acute (key 13) and e into é.
    const auto de = convert("keymaps/i386/qwertz/de-latin1.kmap", root, tmp);
    ASSERT_TRUE(de);
    const Mapping *acute = record(*de, 13, 0);
    ASSERT_TRUE(acute);
    EXPECT_EQ(acute->flags, IsDead);
    EXPECT_NE(std::find(de->keycompose.begin(), de->keycompose.end(), Composing{acute->unicode, 'e', 0xe9}),
              de->keycompose.end());
    // fr-latin9: AltGr+E types the euro sign.
    const auto fr = convert("keymaps/i386/azerty/fr-latin9.kmap", root, tmp);
    ASSERT_TRUE(fr);
    ASSERT_TRUE(record(*fr, 18, 2));
    EXPECT_EQ(record(*fr, 18, 2)->unicode, 0x20ac);
    // pl: AltGr+A types ą; by and gr: their Cyrillic and Greek letters, by
    // the console's names for them.
    const auto pl = convert("keymaps/i386/qwerty/pl.kmap", root, tmp);
    ASSERT_TRUE(pl);
    ASSERT_TRUE(record(*pl, 30, 2));
    EXPECT_EQ(record(*pl, 30, 2)->unicode, 0x105);
    const struct {
        const char *keymap;
        uint16_t first, last;
        int at_least;
    } scripts[] = {
        {"keymaps/i386/qwerty/by.kmap", 0x400, 0x45f, 120},
        {"keymaps/i386/qwerty/gr.kmap", 0x386, 0x3ce, 48},
    };
    for (const auto &s : scripts) {
        SCOPED_TRACE(s.keymap);
        const auto z = convert(s.keymap, root, tmp);
        ASSERT_TRUE(z);
        EXPECT_GE(std::count_if(z->keymap.begin(), z->keymap.end(),
                                [&](const Mapping &m) { return m.unicode >= s.first && m.unicode <= s.last; }),
                  s.at_least);
    }
    // Installed compressed, sunt6-uk includes "compose.latin1.inc.gz" by
    // that name, and gets its compose rules.
    const auto sun6 = convert("keymaps/sun/sunt6-uk.kmap.gz", testsupport::consoleDataRoot(true), tmp);
    ASSERT_TRUE(sun6);
    EXPECT_GE(sun6->keycompose.size(), 100u);
    // Key codes in hexadecimal.
    const auto sun = convert("keymaps/sun/sunkeymap.kmap", root, tmp);
    ASSERT_TRUE(sun);
    EXPECT_GT(sun->keymap.size(), 500u);
}

TEST_F(KmapConsoleData, ACopiedKeymapFindsItsIncludesWithIncludeDirectories)
{
    TempDir tmp;
    const std::string copy = tmp.write("de-latin1.kmap", readFile(root + "/keymaps/i386/qwertz/de-latin1.kmap"));
    const auto in_place = convert("keymaps/i386/qwertz/de-latin1.kmap", root, tmp);
    ASSERT_TRUE(in_place);
    RunResult r;
    const auto alone = convert(copy, tmp.path(), tmp, {}, &r);
    ASSERT_TRUE(alone);
    EXPECT_LT(alone->keymap.size(), in_place->keymap.size() / 2);
    EXPECT_NE(r.err.find("could not locate keymap include 'linux-with-alt-and-altgr' in "),
              std::string::npos)
        << r.err;
    const auto found = convert(copy, tmp.path(), tmp, {"-I", root + "/keymaps/i386/include"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->keymap, in_place->keymap);
    EXPECT_EQ(found->keycompose, in_place->keycompose);
}

} // namespace
