// SPDX-License-Identifier: MIT
// zmap -> zmapdump --kmap -> kmap2zmap gives the same bytes, for zmaps from
// every source: every console-data keymap through keyconv and through
// kmap2zmap, a sample of the XKB registry through xkb2zmap (all of it in
// bench/kmap-roundtrip.sh), and seeded random valid zmaps. Where the header
// of the source says that keyconv makes the same zmap too, keyconv must.
// A failure shows zmapdump --diff of the two zmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver.h"
#include "keyboardmap.h"
#include "model/format.h"
#include "model/mappingtable.h"
#include "reader/keymapreader.h"
#include "support/consoledata.h"
#include "support/keyconv_zmap.h"
#include "support/run.h"
#include "support/zmapfile.h"
#include "writers/zmapwriter.h"
#include "zmapdump.h"
#ifdef XKB2ZMAP_BINARY
#include "support/xkb_support.h"
#endif

using namespace ZKeyboardMap;
namespace format = keyconv::format;
using testsupport::TempDir;

namespace {

// kmap2zmap in this process: its status, its messages and warnings in `err`.
int runKmap2zmap(const std::vector<std::string> &files, std::string &err)
{
    const kmap2zmap::Streams streams{[](std::string_view) { return true; },
                                     [&err](std::string_view text) { err += text; },
                                     keyconv::WarningLog([&err](std::string_view line) {
                                         err += line;
                                         err += '\n';
                                     })};
    std::vector<std::string> args{"kmap2zmap"};
    args.insert(args.end(), files.begin(), files.end());
    return kmap2zmap::runKmap2zmap(args, streams, {});
}

std::string diff(const std::string &a, const std::string &b)
{
    std::string out, err;
    zmapdump::run({"zmapdump", "--diff", a, b}, out, err);
    return out + err;
}

const std::string BothLine = "# keyconv and kmap2zmap both make the same zmap of it.\n";

// The round trip of the zmap file `zmap`: "" when kmap2zmap (and keyconv,
// where the source says so) makes the same bytes, else what went wrong.
std::string roundTrip(const std::string &zmap, const TempDir &dir, bool *keyconv_reads = nullptr)
{
    std::string source, err;
    const int status = zmapdump::run({"zmapdump", "--kmap", zmap}, source, err);
    if (status != 0 || !err.empty())
        return "zmapdump --kmap: status " + std::to_string(status) + ": " + err;
    const std::string text = dir.write("source.kmap", source);
    const std::string again = dir.file("again.zmap");
    err.clear();
    const int back = runKmap2zmap({text, again}, err);
    if (back != 0 || !err.empty())
        return "kmap2zmap: status " + std::to_string(back) + ": " + err;
    const std::string original = testsupport::readFile(zmap);
    if (testsupport::readFile(again) != original)
        return "kmap2zmap makes another zmap:\n" + diff(zmap, again);
    const bool both = source.find(BothLine) != std::string::npos;
    if (keyconv_reads)
        *keyconv_reads = both;
    if (both) {
        int32_t warnings = 0;
        const std::optional<std::string> k = testsupport::keyconvZmap(text, warnings);
        if (!k || warnings != 0)
            return "keyconv: " + std::to_string(warnings) + " warnings or a failure";
        if (*k != original)
            return "keyconv makes another zmap:\n" + diff(zmap, dir.write("keyconv.zmap", *k));
    }
    return "";
}

std::vector<std::string> consoleKeymaps()
{
    namespace fs = std::filesystem;
    std::vector<std::string> keymaps;
    for (const auto &entry : fs::recursive_directory_iterator(testsupport::consoleDataRoot() + "/keymaps")) {
        if (entry.is_regular_file() && entry.path().extension() == ".kmap")
            keymaps.push_back(entry.path().string());
    }
    std::sort(keymaps.begin(), keymaps.end());
    return keymaps;
}

} // namespace

// Every console-data keymap that keyconv converts comes back through
// kmap2zmap, and through keyconv too; every one kmap2zmap converts comes
// back through kmap2zmap.
TEST(KmapRoundTrip, ConsoleDataThroughKeyconvAndKmap2zmap)
{
    SKIP_WITHOUT_CONSOLE_DATA();
    TempDir dir;
    std::size_t by_keyconv = 0, by_kmap2zmap = 0;
    for (const std::string &keymap : consoleKeymaps()) {
        SCOPED_TRACE(keymap);
        int32_t warnings = 0;
        if (const std::optional<std::string> zmap = testsupport::keyconvZmap(keymap, warnings)) {
            ++by_keyconv;
            bool keyconv_reads = false;
            EXPECT_EQ(roundTrip(dir.write("keyconv.zmap", *zmap), dir, &keyconv_reads), "");
            EXPECT_TRUE(keyconv_reads) << "keyconv's own zmap must read back with keyconv";
        }
        std::string err;
        const std::string zmap = dir.file("kmap2zmap.zmap");
        if (runKmap2zmap({keymap, zmap}, err) == 0) {
            ++by_kmap2zmap;
            EXPECT_EQ(roundTrip(zmap, dir), "");
        }
    }
    EXPECT_EQ(by_keyconv, 204u);
    EXPECT_EQ(by_kmap2zmap, 216u);
}

#ifdef XKB2ZMAP_BINARY
// Every tenth pair of the XKB registry, converted in one xkb2zmap process.
TEST(KmapRoundTrip, XkbRegistrySample)
{
    if (!testsupport::xkbDataInstalled()) {
        if (testsupport::xkbDataRequired())
            FAIL() << "no XKB data, and KEYCONV_REQUIRE_XKB_DATA=1 requires it";
        GTEST_SKIP() << "no XKB data installed";
    }
    const testsupport::RunResult list = testsupport::runXkb2zmap({"--list"});
    ASSERT_EQ(list.status, 0) << list.err;
    TempDir dir;
    std::vector<std::string> args{"--batch", dir.file("zmaps")};
    std::filesystem::create_directory(dir.file("zmaps"));
    std::size_t line_number = 0;
    for (std::size_t at = 0; at < list.out.size();) {
        const std::size_t end = std::min(list.out.find('\n', at), list.out.size());
        const std::string line = list.out.substr(at, end - at);
        at = end + 1;
        if (line_number++ % 10 != 0)
            continue;
        // layout TAB variant TAB description
        const std::string layout = line.substr(0, line.find('\t'));
        const std::string rest = line.substr(layout.size() + 1);
        const std::string variant = rest.substr(0, rest.find('\t'));
        args.push_back(variant.empty() ? layout : layout + "(" + variant + ")");
    }
    ASSERT_GT(args.size(), 50u);
    testsupport::runXkb2zmap(args);
    std::size_t maps = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.file("zmaps"))) {
        if (entry.path().extension() != ".zmap")
            continue;
        SCOPED_TRACE(entry.path().string());
        ++maps;
        EXPECT_EQ(roundTrip(entry.path().string(), dir), "");
    }
    EXPECT_EQ(maps, args.size() - 2);
}
#endif

namespace {

// A random valid zmap: records of every kind the format allows (any key
// with any added bits, any character, the flags with the special values
// they call for), and compose rules of any characters, Latin-1 ones often.
// A `plain` one holds only Latin-1 symbols and compose rules, which
// keyconv's language says too.
struct RandomZmap {
    std::vector<Mapping> keymap;
    std::vector<Composing> compose;
};

RandomZmap randomZmap(std::mt19937 &random, bool plain)
{
    const auto pick = [&](uint32_t from, uint32_t to) {
        return std::uniform_int_distribution<uint32_t>(from, to)(random);
    };
    RandomZmap z;
    const uint32_t keys = pick(1, 40);
    std::vector<uint16_t> keycodes;
    for (uint32_t i = 0; i < keys; ++i)
        keycodes.push_back(static_cast<uint16_t>(pick(format::MinKeycode, format::MaxKeycode)));
    std::sort(keycodes.begin(), keycodes.end());
    keycodes.erase(std::unique(keycodes.begin(), keycodes.end()), keycodes.end());
    // Few modifier sets in one map, as real ones have, and now and then any.
    std::vector<uint8_t> sets;
    for (uint32_t i = pick(1, 6); i > 0; --i)
        sets.push_back(static_cast<uint8_t>(pick(0, 1) ? pick(0, 15) : pick(0, 255)));
    std::sort(sets.begin(), sets.end());
    sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
    for (const uint16_t keycode : keycodes) {
        for (const uint8_t set : sets) {
            if (pick(0, 3) == 0)
                continue;
            Mapping m{keycode, 0, 0, set, 0, 0};
            if (plain) {
                m.unicode = static_cast<uint16_t>(pick(0xa0, 0xbf));
                m.zvcode = m.unicode;
                z.keymap.push_back(m);
                continue;
            }
            switch (pick(0, 3)) {
            case 0: // a Latin-1 key
                m.zvcode = pick(format::FirstLatin1Key, format::LastLatin1Key);
                break;
            case 1: // a dead key
                m.zvcode = pick(format::FirstDeadKey, format::LastDeadKey);
                m.flags |= IsDead;
                break;
            case 2: // no key: a character alone
                m.zvcode = format::NoKey;
                break;
            default:
                m.zvcode = pick(format::FirstSpecialKey, format::NoKey);
            }
            if (m.zvcode != format::NoKey)
                m.zvcode |= pick(0, 0x1f) << 25; // Shift, Control, Alt, Meta, keypad
            m.unicode = static_cast<uint16_t>(pick(0, 2) ? pick(0, 0xff) : pick(0, 0xffff));
            if (m.zvcode == format::NoKey && m.unicode == format::NoCharacter)
                m.unicode = 'x';
            if (pick(0, 1))
                m.flags |= IsLetter;
            if (pick(0, 7) == 0) {
                m.flags |= IsModifier;
                m.special = static_cast<uint16_t>(1u << pick(0, 7));
            } else if (pick(0, 7) == 0) {
                static constexpr uint16_t system[] = {SystemConsoleFirst, SystemConsoleLast,
                                                      SystemConsolePrevious, SystemConsoleNext,
                                                      SystemReboot, SystemZap};
                m.flags |= IsSystem;
                m.special = system[pick(0, std::size(system) - 1)];
            }
            z.keymap.push_back(m);
        }
    }
    if (z.keymap.empty())
        z.keymap.push_back({30, 'a', 'A', 0, 0, 0});
    for (uint32_t i = pick(0, 1) ? pick(0, 60) : 0; i > 0; --i) {
        const auto character = [&] {
            return static_cast<uint16_t>(plain || pick(0, 1) ? pick(1, 0xff) : pick(0, 0xfffe));
        };
        z.compose.push_back({character(), character(), character()});
    }
    return z;
}

} // namespace

// Seeded random valid zmaps come back byte for byte.
TEST(KmapRoundTrip, GeneratedZmaps)
{
    std::mt19937 random(20261214);
    TempDir dir;
    std::size_t keyconv_reads_some = 0;
    for (int i = 0; i < 200; ++i) {
        const RandomZmap z = randomZmap(random, i % 4 == 0);
        const std::string zmap = dir.write("random.zmap", testsupport::zmapBytes(z.keymap, z.compose));
        // What the generator makes is valid.
        std::string out, err;
        ASSERT_EQ(zmapdump::run({"zmapdump", "--check", zmap}, out, err), 0) << out << err;
        SCOPED_TRACE("zmap " + std::to_string(i));
        bool keyconv_reads = false;
        EXPECT_EQ(roundTrip(zmap, dir, &keyconv_reads), "");
        keyconv_reads_some += keyconv_reads;
    }
    // The plain ones are in keyconv's language too, and are checked through it.
    EXPECT_GE(keyconv_reads_some, 50u);
}

// Records and rules keyconv's language cannot say (as xkb2zmap writes them)
// stand in kmap2zmap's forms, and the header says why keyconv cannot read
// the source; dead keys without compose rules keep kmap2zmap from adding the
// console's own.
TEST(KmapRoundTrip, WhatOnlyKmap2zmapsFormsSay)
{
    const std::vector<Mapping> keymap = {
        {16, 0x0071, 0x00000051, 0x00, IsLetter, 0},
        {16, 0x0051, 0x00000051, 0x01, IsLetter, 0},
        {16, 0x0105, 0x05ffffff, 0x04, IsLetter, 0}, // a character with the Control bit
        {71, 0x0037, 0x20000037, 0x00, 0, 0},
        {71, 0xffff, 0x21000010, 0x01, 0, 0},        // keypad Home
        {72, 0xffff, 0x21000013, 0x01, 0, 0},        // keypad Up
        {86, 0x00af, 0x01001254, 0x02, IsDead, 0},   // dead macron
    };
    const std::vector<Composing> compose = {
        {0x0060, 0x0061, 0x00e0},
        {0x02c7, 0x0063, 0x010d}, // ˇ c č: ISO-8859-2
        {0x0027, 0x0067, 0x01f5}, // ǵ is in no single-byte set
        {0x0430, 0x0027, 0x00e9}, // а and é are in no set together
    };
    TempDir dir;
    const std::string zmap = dir.write("xkb.zmap", testsupport::zmapBytes(keymap, compose));
    std::string source, err;
    EXPECT_EQ(zmapdump::run({"zmapdump", "--kmap", zmap}, source, err), 0);
    EXPECT_EQ(err, "");
    for (const char *text : {
             "# kmap2zmap makes the same zmap of it. keyconv does not: its language cannot say\n"
             "#   1 mapping record: a dead key that no symbol name has (keyconv names six)\n"
             "#   2 mapping records: the keypad bit on a key that no keypad symbol has\n"
             "#   1 mapping record: a key code only U+XXXX gives, with modifier bits, which that form cannot add\n"
             "#   1 compose rule: a character that no byte of a single-byte character set gives\n"
             "#   1 compose rule: characters that no single-byte character set holds together\n",
             "keycode  71 = KP_7 Zv(0x21000010,U+FFFF)  # KP7\n",
             "Zv(0x01001254,U+00AF,0x01)",
             "Zv(0x05ffffff,U+0105,0x02)",
             "compose U+0027 U+0067 to U+01F5  # ' + g -> ǵ\n",
         })
        EXPECT_NE(source.find(text), std::string::npos) << text << "\nin\n" << source;
    EXPECT_EQ(source.find("no_default_compose"), std::string::npos);
    EXPECT_EQ(roundTrip(zmap, dir), "");

    // Without its compose rules the map says that it has none.
    const std::string bare = dir.write("bare.zmap", testsupport::zmapBytes(keymap, {}));
    source.clear();
    EXPECT_EQ(zmapdump::run({"zmapdump", "--kmap", bare}, source, err), 0);
    EXPECT_NE(source.find("\nno_default_compose\n"), std::string::npos) << source;
    EXPECT_EQ(roundTrip(bare, dir), "");
}

// keyconv's fixtures of odd records come back through kmap2zmap too, with
// the letter lines read keyconv's way.
TEST(KmapRoundTrip, KeyconvFixtures)
{
    for (const std::string source : {"examples/layouts/example.kmap", "test/data/kmap/roundtrip.kmap",
                                     "test/data/listings/columns.kmap", "test/data/listings/latin2.kmap"}) {
        SCOPED_TRACE(source);
        TempDir dir;
        int32_t warnings = 0;
        const std::optional<std::string> zmap = testsupport::keyconvZmap(std::string(KEYCONV_SOURCE_DIR) + "/" + source, warnings);
        ASSERT_TRUE(zmap.has_value());
        bool keyconv_reads = false;
        EXPECT_EQ(roundTrip(dir.write("original.zmap", *zmap), dir, &keyconv_reads), "");
        EXPECT_TRUE(keyconv_reads);
    }
}
