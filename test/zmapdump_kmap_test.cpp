// SPDX-License-Identifier: MIT
// zmapdump --kmap: keyconv makes the same zmap of the source, for keymaps
// that hold every kind of record keyconv writes and for every console-data
// keymap; records that keyconv's language cannot say stand in kmap2zmap's
// forms (kmap_roundtrip_test reads them back), and only what no valid zmap
// holds is a comment, counted by cause, keyconv making exactly the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "keyboardmap.h"
#include "kmap.h"
#include "model/format.h"
#include "model/mappingtable.h"
#include "reader/keymapreader.h"
#include "support/consoledata.h"
#include "support/keyconv_zmap.h"
#include "support/run.h"
#include "support/zmapfile.h"
#include "symbols/resolver.h"
#include "writers/zmapwriter.h"
#include "zmapdump.h"

using namespace ZKeyboardMap;
using testsupport::zmapBytes;

namespace {

struct RoundTrip {
    int status = -1;          // zmapdump's
    std::string source;       // its standard output
    std::string err;          // its standard error
    int keyconv_status = -1;
    std::string keyconv_err;
    std::string again;        // the zmap keyconv made of the source
};

// zmapdump --kmap on the zmap file, then keyconv on what it wrote.
RoundTrip roundTrip(const std::string &zmap, const testsupport::TempDir &dir)
{
    RoundTrip r;
    r.status = zmapdump::run({"zmapdump", "--kmap", zmap}, r.source, r.err);
    const std::string source = dir.write("source.kmap", r.source);
    const std::string again = dir.file("again.zmap");
    const testsupport::RunResult k = testsupport::runKeyconv({source, again});
    r.keyconv_status = k.status;
    r.keyconv_err = k.err;
    if (k.status == 0)
        r.again = testsupport::readFile(again);
    return r;
}


} // namespace

// keyconv's own zmaps come back byte for byte: the bundled example and a
// keymap with every kind of record, column and compose rule keyconv makes.
TEST(ZmapdumpKmap, KeyconvMapsComeBackTheSame)
{
    for (const std::string source : {"examples/layouts/example.kmap", "test/data/kmap/roundtrip.kmap",
                                     "test/data/listings/columns.kmap", "test/data/listings/latin2.kmap"}) {
        SCOPED_TRACE(source);
        testsupport::TempDir dir;
        const std::string zmap = dir.file("original.zmap");
        ASSERT_EQ(testsupport::runKeyconv({std::string(KEYCONV_SOURCE_DIR) + "/" + source, zmap}).status, 0);
        const RoundTrip r = roundTrip(zmap, dir);
        EXPECT_EQ(r.status, zmapdump::StatusOk);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.keyconv_status, 0);
        EXPECT_EQ(r.keyconv_err, "") << "the source must read without a warning";
        EXPECT_TRUE(r.again == testsupport::readFile(zmap)) << r.source;
        EXPECT_EQ(r.source.find("cannot be written ("), std::string::npos);
    }
}

// The source reads as a person would write it: one keymaps line, a line per
// key in its columns, a single letter where keyconv's letter rule made the
// key (with the line that has kmap2zmap read it keyconv's way), modifier
// words for a lone record, the key's name as a comment.
TEST(ZmapdumpKmap, ReadableSource)
{
    testsupport::TempDir dir;
    const std::string zmap = dir.file("example.zmap");
    ASSERT_EQ(testsupport::runKeyconv({std::string(KEYCONV_SOURCE_DIR) + "/examples/layouts/example.kmap", zmap}).status, 0);
    std::string source, err;
    ASSERT_EQ(zmapdump::run({"zmapdump", "--kmap", zmap}, source, err), 0);
    const std::string lines[] = {
        "keymaps 0-15\n",
        "keyconv_letters\n",
        "# keyconv and kmap2zmap both make the same zmap of it.\n",
        "keycode   2 = one          exclam          exclamdown  # 1\n",
        "keycode  16 = q  # Q\n",
        "keycode  40 = dead_acute   dead_diaeresis  apostrophe  # APOSTROPHE\n",
        "keycode  59 = F1           F11             Console_13     VoidSymbol F1    F1    F1    "
        "VoidSymbol Console_1    Console_13 VoidSymbol VoidSymbol Console_1  # F1\n",
        "plain keycode 100 = AltGr  # RIGHTALT\n",
        "control alt keycode 111 = Boot\n",
        "\n# Compose rules, in the order of the zmap.\ncompose '`' 'a' to 224  # ` + a -> à\n",
    };
    for (const std::string &line : lines)
        EXPECT_NE(source.find("\n" + line), std::string::npos) << line << "\nin\n" << source;
    EXPECT_EQ(source.rfind("# Keymap source of the zmap '" + zmap + "', written by zmapdump --kmap.\n", 0), 0u);
}

// Each record gets the symbol that keyconv's resolver turns into exactly
// that record, whatever synonym or prefix rule stands in the way; the
// records no symbol gives are told apart by cause.
TEST(ZmapdumpKmap, SymbolsForRecords)
{
    using zmapdump::Loss;
    const struct {
        Mapping record;
        const char *symbol; // "" when none
        Loss loss;
    } cases[] = {
        {{1, 0x0061, 0x00000041, 0, 0, 0}, "a", {}},
        {{1, 0x0041, 0x00000041, 0, IsLetter, 0}, "+A", {}},
        {{1, 0x0061, 0x00000061, 0, 0, 0}, "U+0061", {}}, // the small letter's own code
        {{1, 0x00e9, 0x000000e9, 0, 0, 0}, "eacute", {}},
        {{1, 0x20ac, 0x01ffffff, 0, 0, 0}, "U+20AC", {}},
        {{1, 0x001b, 0x01ffffff, 0, 0, 0}, "U+001B", {}},
        // Control_h and Alt_R are synonyms of other keys: the prefix in
        // lower case is not.
        {{1, 0x0068, 0x04000048, 0, 0, 0}, "control_h", {}},
        {{1, 0x0052, 0x08000052, 0, 0, 0}, "alt_R", {}},
        {{1, 0x0061, 0x0e000041, 0, 0, 0}, "Shift_Control_Alt_a", {}},
        {{1, 0xffff, 0x01000003, 0, 0, 0}, "BackSpace", {}},
        {{1, 0xffff, 0x01000020, 0, IsModifier, ModShiftR}, "ShiftR", {}},
        {{1, 0xffff, 0x05000021, 0, IsModifier, ModCtrlL}, "Control_CtrlL", {}},
        {{1, 0x0027, 0x01001251, 0, IsDead, 0}, "dead_acute", {}},
        {{1, 0xffff, 0x0d000000, 0, IsSystem, 0x0102}, "Control_Alt_Console_3", {}},
        {{1, 0xffff, 0x01000000, 0, IsSystem, SystemZap}, "ZvZap", {}},
        {{1, 0x0037, 0x22000037, 0, 0, 0}, "Shift_KP_7", {}},
        {{1, 0xffff, 0x21000005, 0, IsLetter, 0}, "+KP_Enter", {}},
        // What no symbol gives.
        {{1, 0xffff, 0x01ffffff, 0, 0, 0}, "", Loss::Nothing},
        {{1, 0x0061, 0x10000041, 0, 0, 0}, "", Loss::MetaBit},
        {{1, 0xffff, 0x01000099, 0, 0, 0}, "", Loss::UnnamedKey},
        {{1, 0xffff, 0x01001254, 0, IsDead, 0}, "", Loss::UnnamedDeadKey},
        {{1, 0xffff, 0x21000010, 0, 0, 0}, "", Loss::KeypadBit},
        {{1, 0x0105, 0x05ffffff, 0, 0, 0}, "", Loss::CharacterPrefix},
        {{1, 0x0061, 0x04000061, 0, 0, 0}, "", Loss::CharacterPrefix},
        {{1, 0x00e9, 0x01ffffff, 0, 0, 0}, "", Loss::Latin1WithoutCode},
        {{1, 0x0062, 0x00000041, 0, 0, 0}, "", Loss::OtherCharacter},
        {{1, 0x001b, 0x01000000, 0, 0, 0}, "", Loss::OtherCharacter},
        {{1, 0x0027, 0x01001251, 0, IsDead | IsLetter, 0}, "", Loss::FlagsDiffer},
        {{1, 0xffff, 0x01001103, 0, IsModifier, ModAlt}, "", Loss::FlagsDiffer},
        {{1, 0x0061, 0x00000041, 0, 0x10, 0}, "", Loss::FlagsDiffer},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(zmapdump::mappingLine(c.record));
        const zmapdump::Spelling s = zmapdump::spellRecord(c.record);
        EXPECT_EQ(s.symbol, c.symbol);
        if (s.symbol.empty()) {
            EXPECT_EQ(s.loss, c.loss) << zmapdump::lossText(s.loss);
        } else {
            const keyconv::ResolvedSymbol r = keyconv::resolveSymbol(s.symbol);
            EXPECT_TRUE(r.resolved && r.unicode == c.record.unicode && r.zvcode == c.record.zvcode
                        && r.flags == c.record.flags && r.special == c.record.special);
        }
    }
}

// A letter line is used only where every record it would leave behind is
// written over afterwards: a record that cannot be written must go missing,
// not stay the letter's.
TEST(ZmapdumpKmap, NoLetterLineUnderARecordThatCannotBeWritten)
{
    std::vector<Mapping> keymap;
    for (uint8_t set = 0; set < 16; ++set) {
        const bool control = set & ModControl, alt = set & ModAlt;
        const uint16_t unicode = control ? 'a' : (set == 1 || set == 3) ? 'A' : 'a';
        keymap.push_back({30, unicode, 0x41u | (control ? 0x04000000u : 0) | (alt ? 0x08000000u : 0),
                          set, 0, 0});
    }
    keymap[3] = {30, 0x00af, 0x01001254, 3, 0x40, 0}; // shift+altgr: an unknown flag
    testsupport::TempDir dir;
    const RoundTrip r = roundTrip(dir.write("a.zmap", zmapBytes(keymap, {})), dir);
    EXPECT_EQ(r.status, zmapdump::StatusNotExact);
    EXPECT_EQ(r.source.find("keycode  30 = a  #"), std::string::npos) << r.source;
    EXPECT_NE(r.source.find("# cannot be written (a value that no valid zmap holds (see zmapdump --check)):\n"),
              std::string::npos)
        << r.source;
    Zmap again;
    ASSERT_TRUE(loadZmap(r.again, again));
    ASSERT_EQ(again.keymap.size(), 15u);
    for (const Mapping &m : again.keymap)
        EXPECT_NE(m.modifiers, 3);
}

// What keyconv could never have written: records out of order or twice, a
// key code beyond the table, a map without keys.
TEST(ZmapdumpKmap, FilesKeyconvNeverWrites)
{
    const Mapping a = {30, 0x61, 0x41, 0, 0, 0}, b = {31, 0x73, 0x53, 0, 0, 0};
    const struct {
        const char *name;
        std::vector<Mapping> keymap;
        std::string causes;
    } cases[] = {
        {"out of order", {b, a}, "1 mapping records cannot be written: out of order (keyconv writes the records sorted)\n"},
        {"twice", {a, a, b}, "1 mapping records cannot be written: a key code and modifier set given again (keyconv keeps the last)\n"},
        {"key code 800", {a, {800, 0x61, 0x41, 0, 0, 0}}, "1 mapping records cannot be written: a key code outside 1..767\n"},
        {"no keys", {}, "not written: no mapping record (no source without keys converts)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string zmap = dir.write("odd.zmap", zmapBytes(c.keymap, {{0x60, 0x61, 0xe0}}));
        std::string out, err;
        EXPECT_EQ(zmapdump::run({"zmapdump", "--kmap", zmap}, out, err), zmapdump::StatusNotExact);
        EXPECT_EQ(err, "zmapdump: " + zmap + ": " + c.causes + "zmapdump: " + zmap
                           + ": no converter makes the same zmap of this source\n");
        EXPECT_NE(out.find("\ncompose '`' 'a' to 224"), std::string::npos);
    }
}

// A file name that would break out of the comment it stands in.
TEST(ZmapdumpKmap, FileNameStaysInItsComment)
{
    testsupport::TempDir dir;
    const std::string zmap = dir.write("x\nkeycode 2 = a\r.zmap", zmapBytes({{30, 0x61, 0x41, 0, 0, 0}}, {}));
    const RoundTrip r = roundTrip(zmap, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.source.find("x\\x0akeycode 2 = a\\x0d.zmap"), std::string::npos);
    EXPECT_TRUE(r.again == testsupport::readFile(zmap));
}

// Every console-data keymap that keyconv converts comes back the same. The
// conversions run in this process, through keyconv's reader and writer: two
// hundred of them twice would take minutes as programs in a sanitizer build.
TEST(ZmapdumpKmap, ConsoleDataComesBackTheSame)
{
    SKIP_WITHOUT_CONSOLE_DATA();
    namespace fs = std::filesystem;
    const std::string root = testsupport::consoleDataRoot();
    std::vector<std::string> keymaps;
    for (const auto &entry : fs::recursive_directory_iterator(root + "/keymaps")) {
        if (entry.is_regular_file() && entry.path().extension() == ".kmap")
            keymaps.push_back(entry.path().string());
    }
    std::sort(keymaps.begin(), keymaps.end());
    ASSERT_FALSE(keymaps.empty());
    std::size_t converted = 0;
    testsupport::TempDir dir;
    for (const std::string &keymap : keymaps) {
        int32_t warnings = 0;
        const std::optional<std::string> zmap = testsupport::keyconvZmap(keymap, warnings);
        if (!zmap)
            continue;
        ++converted;
        SCOPED_TRACE(keymap);
        const std::string file = dir.write("original.zmap", *zmap);
        std::string source, err;
        EXPECT_EQ(zmapdump::run({"zmapdump", "--kmap", file}, source, err), 0) << err;
        const std::optional<std::string> again = testsupport::keyconvZmap(dir.write("source.kmap", source), warnings);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(warnings, 0);
        EXPECT_TRUE(*again == *zmap);
    }
    EXPECT_GT(converted, 200u);
}
