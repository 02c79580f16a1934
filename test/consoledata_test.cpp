// SPDX-License-Identifier: MIT
// Real keymaps: every keymap of Debian's console-data package goes through
// the keyconv binary. The outcome of each (status, warnings, record counts,
// checksums of the output and of the messages) is pinned in test/golden, each
// written zmap must load back, and a few layouts are checked key by key.
//
// The package comes from test/consoledata/fetch.sh, at the one version that
// the golden data was made from, into $KEYCONV_CACHE_DIR, by default
// <source>/.cache. Where that version cannot be had the tests skip, unless
// KEYCONV_REQUIRE_CONSOLE_DATA=1 makes that a failure.
// KEYCONV_REGENERATE_GOLDEN=1 rewrites the golden files from this build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "keyboardmap.h"
#include "support/consoledata.h"
#include "support/run.h"

using namespace ZKeyboardMap;

namespace {

// 64-bit FNV-1a: enough to tell one output from another.
std::string checksum(std::string_view bytes)
{
    // Starts from the FNV-1a 64-bit offset basis; each byte is XOR-ed in and then multiplied by
    // the FNV prime, wrapping modulo 2^64 as unsigned arithmetic does.
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        // The cast keeps bytes above 0x7f from sign-extending where char is signed, so 0xe9 is
        // mixed in as 233, not as a value with all high bits set.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    // Sixteen hex digits plus the terminating NUL need 17 bytes; the zero padding gives every
    // checksum the same width in the golden lines.
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// getline drops each '\n', so "a\nb\n" and "a\nb" both give two lines and empty text gives none; a
// '\r' before a newline stays in the line.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The message of a warning line, without the file name and line number, or
// nothing for a line that is no warning.
std::optional<std::string> warningMessage(const std::string &line)
{
    static const std::string head = "Warning: keymap file '";
    if (line.rfind(head, 0) != 0)
        return std::nullopt;
    const std::size_t at = line.find("', line ", head.size());
    const std::size_t colon = at == std::string::npos ? at : line.find(": ", at);
    if (colon == std::string::npos)
        return std::nullopt;
    return line.substr(colon + 2);
}

// One keymap's result as the golden file records it; convert fills it and line() renders the text
// compared there.
struct Outcome {
    std::string keymap; // path below the package's root
    int status = -1;
    int warnings = 0;
    // The counts and bytes stay zero, and output stays "-", after a failed run, since only a zero
    // status reads the zmap back.
    std::size_t mappings = 0;
    std::size_t composes = 0;
    std::size_t bytes = 0;
    std::string output = "-"; // checksum of the zmap, "-" when none was written
    std::string messages;     // checksum of standard error
    std::vector<std::string> warning_texts; // each warning's message, in order

    // The keymap path comes first because readGolden keys each golden line by the text before its
    // first space; the rest is compared whole, so a change in any field shows as a differing line.
    std::string line() const
    {
        std::ostringstream s;
        s << keymap << " status=" << status << " warnings=" << warnings << " mappings=" << mappings
          << " composes=" << composes << " bytes=" << bytes << " output=" << output
          << " stderr=" << messages;
        return s.str();
    }
};

// Where the package was unpacked: the working directory of every run, so
// that the names in the warnings are the package's own relative paths.
class ConsoleData : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_CONSOLE_DATA();
        root = testsupport::consoleDataRoot();
    }

    // Trailing CR and LF are cut so the name equals the "# package: " value that readGolden takes
    // from a line without its newline.
    std::string package() const
    {
        std::string name = testsupport::readFile(testsupport::cacheDir() + "/console-data/PACKAGE");
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        return name;
    }

    // Paths are relative to root with forward slashes, e.g. keymaps/i386/qwerty/us.kmap; sorting
    // fixes an order that directory iteration does not, so the golden file comes out the same on
    // every run.
    std::vector<std::string> keymaps() const
    {
        std::vector<std::string> found;
        namespace fs = std::filesystem;
        for (const auto &entry : fs::recursive_directory_iterator(root + "/keymaps")) {
            if (entry.is_regular_file() && entry.path().extension() == ".kmap")
                found.push_back(fs::relative(entry.path(), root).generic_string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Converts one keymap; checks what every run must satisfy whatever its outcome.
    Outcome convert(const std::string &keymap, const testsupport::TempDir &tmp, Zmap *zmap = nullptr)
    {
        SCOPED_TRACE(keymap);
        Outcome o;
        o.keymap = keymap;
        std::string out_name = keymap;
        // Flattening gives each keymap its own file in the one temporary directory:
        // keymaps/i386/qwerty/us.kmap is written as keymaps_i386_qwerty_us.kmap.zmap.
        std::replace(out_name.begin(), out_name.end(), '/', '_');
        const std::string out = tmp.file(out_name + ".zmap");
        // The package root is the working directory, so the keymap argument and the names in its
        // warnings are relative paths.
        const testsupport::RunResult r = testsupport::runKeyconv({keymap, out}, root);
        o.status = r.status;
        // The checksum covers all of standard error, so a change in any message's wording changes
        // the golden line.
        o.messages = checksum(r.err);

        std::string rest; // standard error after the warning lines
        // Warning lines are collected in order and the rest kept for the exact checks below;
        // failed runs count their warnings too.
        for (const std::string &line : splitLines(r.err)) {
            if (auto message = warningMessage(line))
                o.warning_texts.push_back(std::move(*message));
            else
                rest += line + "\n";
        }
        o.warnings = static_cast<int>(o.warning_texts.size());
        EXPECT_TRUE(r.out.empty());
        if (o.status == 0) {
            const std::string summary =
                o.warnings == 0
                    ? std::string()
                    : "\nParsing the specified keymap(s) produced " + std::to_string(o.warnings) +
                          " warning(s).\nYour generated zmap might not be complete.\n";
            // With no warnings rest must be empty; otherwise it must be exactly the summary with
            // the same count, e.g. 2 warning lines need "produced 2 warning(s)".
            EXPECT_EQ(rest, summary) << "the summary must count every warning line";

            const std::string bytes = testsupport::readFile(out);
            Zmap loaded;
            std::string error;
            EXPECT_TRUE(loadZmap(bytes, loaded, &error)) << error;
            o.bytes = bytes.size();
            o.output = checksum(bytes);
            o.mappings = loaded.keymap.size();
            o.composes = loaded.keycompose.size();
            EXPECT_GT(o.mappings, 0u);
            // Keycodes must lie in 1 to 0x2ff and records be strictly ascending by keycode, then
            // modifiers, which also rules out two records for one key and set.
            for (std::size_t i = 0; i < loaded.keymap.size(); ++i) {
                const Mapping &m = loaded.keymap[i];
                EXPECT_GE(m.keycode, 1) << "record " << i;
                EXPECT_LE(m.keycode, 0x2ff) << "record " << i;
                if (i > 0) {
                    const Mapping &p = loaded.keymap[i - 1];
                    EXPECT_TRUE(p.keycode < m.keycode ||
                                (p.keycode == m.keycode && p.modifiers < m.modifiers))
                        << "records " << i - 1 << " and " << i << " out of order or repeated";
                }
            }
            // The move comes after the checks that read the loaded map.
            if (zmap)
                *zmap = std::move(loaded);
        } else {
            // Any nonzero status must leave exactly one failure line after the warnings, naming
            // the keymap as passed.
            EXPECT_EQ(rest, "Parsing kmap '" + keymap + "' failed.\n");
        }
        return o;
    }

    // Converts a keymap that must convert, for checks of single keys.
    Zmap layout(const std::string &keymap)
    {
        testsupport::TempDir tmp;
        Zmap zmap;
        // EXPECT rather than ASSERT: after a failed conversion the empty Zmap is returned and
        // checkKeys then fails on the first key it cannot find.
        EXPECT_EQ(convert(keymap, tmp, &zmap).status, 0) << keymap;
        return zmap;
    }

    std::string root;
};

// Golden file: comment lines, "package: <deb>", then one outcome line per keymap.
struct Golden {
    std::string package;
    std::map<std::string, std::string> lines; // keymap -> outcome line
};

// Empty lines and other lines starting with '#' are ignored, so the header and totals line are
// never compared; an outcome line is keyed by its keymap path, a later duplicate replacing an
// earlier one.
Golden readGolden(const std::string &text)
{
    Golden g;
    for (const std::string &line : splitLines(text)) {
        if (line.rfind("# package: ", 0) == 0)
            g.package = line.substr(11);
        else if (!line.empty() && line[0] != '#')
            g.lines[line.substr(0, line.find(' '))] = line;
    }
    return g;
}

TEST_F(ConsoleData, EveryKeymapMatchesItsGoldenOutcome)
{
    const std::vector<std::string> all = keymaps();
    // Stops at once when no keymap was found rather than comparing an empty run.
    ASSERT_FALSE(all.empty());
    testsupport::TempDir tmp;
    std::vector<Outcome> outcomes;
    std::map<std::string, int> frequency; // warning message -> count over all runs
    // All keymaps are converted first, in sorted order, and their warnings tallied by exact
    // message text.
    for (const std::string &keymap : all) {
        outcomes.push_back(convert(keymap, tmp));
        for (const std::string &message : outcomes.back().warning_texts)
            ++frequency[message];
    }

    // The text is built the same way for writing and for comparing, so a regenerated file matches
    // this build byte for byte.
    std::ostringstream golden;
    golden << "# Outcome of converting each keymap of Debian's console-data package with\n"
              "# keyconv <keymap> <out>, run in the package's root. Checksums are 64-bit\n"
              "# FNV-1a of the zmap and of standard error. Rewrite with\n"
              "# KEYCONV_REGENERATE_GOLDEN=1 after a deliberate change, and review the diff.\n"
           << "# package: " << package() << "\n";
    int converted = 0, total_warnings = 0;
    for (const Outcome &o : outcomes) {
        golden << o.line() << "\n";
        converted += o.status == 0;
        total_warnings += o.warnings;
    }
    // The totals line starts with '#', so readGolden skips it; it is only for readers of the diff.
    golden << "# " << converted << " of " << outcomes.size() << " keymaps convert; "
           << total_warnings << " warnings\n";

    // frequency is ordered by message text; the stable sort by falling count keeps that order
    // among equal counts, so messages that occur 5 times each stay alphabetical and the file is
    // the same on every run.
    std::vector<std::pair<std::string, int>> ranked(frequency.begin(), frequency.end());
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    std::ostringstream messages;
    messages << "# How often each warning message occurs over all keymaps of console-data\n"
                "# (a warning of a shared include counts once per keymap that reads it).\n"
                "# Written together with console-data.txt.\n";
    for (const auto &[message, count] : ranked)
        messages << count << " " << message << "\n";

    // Regeneration writes both files and returns without comparing anything.
    if (testsupport::regenerateGolden()) {
        std::filesystem::create_directories(testsupport::goldenPath(""));
        for (const auto &[name, text] : {std::pair{"console-data.txt", golden.str()},
                                         std::pair{"console-data-warnings.txt", messages.str()}}) {
            // Binary mode keeps the "\n" line ends unchanged on every platform.
            std::ofstream file(testsupport::goldenPath(name), std::ios::binary);
            file << text;
            // Closing before the check makes a failed final flush show in the stream state.
            file.close();
            ASSERT_TRUE(file) << "cannot write " << testsupport::goldenPath(name);
        }
        std::cout << "[ REGENERATED ] " << testsupport::goldenPath("console-data.txt") << "\n";
        return;
    }

    const std::string golden_text = testsupport::readFile(testsupport::goldenPath("console-data.txt"));
    // An empty or unreadable file stops the test with a hint instead of failing every keymap.
    ASSERT_FALSE(golden_text.empty()) << "no golden data; run with KEYCONV_REGENERATE_GOLDEN=1";
    const Golden expected = readGolden(golden_text);
    // Outcomes from another package would differ in many lines, so a mismatch stops here with one
    // message.
    ASSERT_EQ(expected.package, package())
        << "the golden data was made from another console-data package; regenerate it";

    std::map<std::string, std::string> actual;
    for (const Outcome &o : outcomes)
        actual[o.keymap] = o.line();
    // Both directions are checked: each golden keymap must have an identical line, and each
    // converted keymap must appear in the golden data.
    for (const auto &[keymap, line] : expected.lines) {
        const auto it = actual.find(keymap);
        if (it == actual.end())
            ADD_FAILURE() << "keymap missing from the package: " << keymap;
        else
            EXPECT_EQ(it->second, line);
    }
    for (const auto &[keymap, line] : actual) {
        if (!expected.lines.count(keymap))
            ADD_FAILURE() << "keymap not in the golden data: " << line;
    }
    EXPECT_EQ(messages.str(), testsupport::readFile(testsupport::goldenPath("console-data-warnings.txt")));
}

// One expected record: the key and modifier set to look up, the fields it must hold, and a label
// for failure messages.
struct KeyCheck {
    uint16_t keycode;
    uint8_t set;
    uint16_t unicode;
    uint32_t zvcode;
    uint8_t flags;
    uint16_t special;
    const char *what;
};

// Returns the first record with this keycode and modifier set; convert has already checked that no
// second one exists.
std::optional<Mapping> find(const Zmap &zmap, uint16_t keycode, uint8_t set)
{
    for (const Mapping &m : zmap.keymap) {
        if (m.keycode == keycode && m.modifiers == set)
            return m;
    }
    return std::nullopt;
}

// ASSERT_TRUE returns from this helper, so a missing key skips the rest of the list; flags are
// compared as unsigned so failures print numbers.
void checkKeys(const Zmap &zmap, const std::vector<KeyCheck> &checks)
{
    for (const KeyCheck &c : checks) {
        SCOPED_TRACE(std::string(c.what) + ": key " + std::to_string(c.keycode) + " set " +
                     std::to_string(c.set));
        const std::optional<Mapping> m = find(zmap, c.keycode, c.set);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->unicode, c.unicode);
        EXPECT_EQ(m->zvcode, c.zvcode);
        EXPECT_EQ(unsigned(m->flags), unsigned(c.flags));
        EXPECT_EQ(m->special, c.special);
    }
}

// Bits OR-ed into the expected zvcode of keys pressed with control or alt, e.g. 'Z' | Ctrl | Alt
// for key 21 in set 12, which the checks label control alt.
constexpr uint32_t Ctrl = 0x04000000, Alt = 0x08000000;

TEST_F(ConsoleData, GermanLayout)
{
    // Sets as the checks label them: 0 plain, 1 shifted, 2 AltGr, 4 control, 8 alt, 12 control
    // alt; key 21 must then carry every set from 0 to 15.
    const Zmap zmap = layout("keymaps/i386/qwertz/de-latin1.kmap");
    checkKeys(zmap, {
        {21, 0, 'z', 'Z', 0, 0, "z where US has y"},
        {21, 1, 'Z', 'Z', 0, 0, "shifted"},
        {21, 4, 'z', 'Z' | Ctrl, 0, 0, "control"},
        {21, 12, 'z', 'Z' | Ctrl | Alt, 0, 0, "control alt"},
        {44, 0, 'y', 'Y', 0, 0, "y where US has z"},
        {44, 1, 'Y', 'Y', 0, 0, "shifted"},
        {26, 0, 0xfc, 0xfc, IsLetter, 0, "u umlaut"},
        {26, 1, 0xdc, 0xdc, IsLetter, 0, "U umlaut"},
        {12, 0, 0xdf, 0xdf, 0, 0, "sharp s"},
        {16, 2, '@', '@', 0, 0, "AltGr q is the at sign"},
        {8, 2, '{', '{', 0, 0, "AltGr 7 is a brace"},
        {3, 2, 0xb2, 0xb2, 0, 0, "AltGr 2 is superscript two"},
        {50, 2, 0xb5, 0xb5, 0, 0, "AltGr m is micro"},
        {13, 0, '\'', 0x01001251, IsDead, 0, "dead acute"},
        {13, 1, '`', 0x01001250, IsDead, 0, "dead grave"},
        {27, 2, '~', 0x01001253, IsDead, 0, "AltGr dead tilde"},
        {41, 0, '^', 0x01001252, IsDead, 0, "dead circumflex"},
        {42, 0, 0xffff, 0x01000020, IsModifier, ModShift, "left shift"},
    });
    // The letter keys carry all sixteen sets.
    for (uint8_t set = 0; set < 16; ++set)
        EXPECT_TRUE(find(zmap, 21, set).has_value()) << "key 21 set " << unsigned(set);
}

TEST_F(ConsoleData, FrenchLayout)
{
    // On AZERTY the letters move, so key 16 gives a and key 30 gives q; the digit key 3 gives an
    // accented letter unshifted and its digit only with shift.
    const Zmap zmap = layout("keymaps/i386/azerty/fr-latin1.kmap");
    checkKeys(zmap, {
        {16, 0, 'a', 'A', 0, 0, "a where US has q"},
        {16, 1, 'A', 'A', 0, 0, "shifted"},
        {16, 8, 'a', 'A' | Alt, 0, 0, "alt"},
        {17, 0, 'z', 'Z', 0, 0, "z where US has w"},
        {30, 0, 'q', 'Q', 0, 0, "q where US has a"},
        {39, 0, 'm', 'M', 0, 0, "m beside l"},
        {3, 0, 0xe9, 0xe9, 0, 0, "e acute on the 2 key"},
        {3, 1, '2', '2', 0, 0, "shifted digit"},
        {3, 2, '~', 0x01001253, IsDead, 0, "AltGr dead tilde"},
        {26, 0, '^', 0x01001252, IsDead, 0, "dead circumflex"},
        {26, 1, '"', 0x01001257, IsDead, 0, "dead diaeresis"},
        {4, 2, '#', '#', 0, 0, "AltGr 3 is the number sign"},
    });
}

TEST_F(ConsoleData, UsLayoutSystemAndModifierKeys)
{
    // Besides letters, system keys must carry IsSystem with their action in special, modifier keys
    // IsModifier with their modifier, and the keys here without a character unicode 0xffff.
    const Zmap zmap = layout("keymaps/i386/qwerty/us.kmap");
    checkKeys(zmap, {
        {30, 0, 'a', 'A', 0, 0, "a"},
        {30, 3, 'A', 'A', 0, 0, "shift AltGr"},
        {3, 1, '@', '@', 0, 0, "shifted 2"},
        {59, 0, 0xffff, 0x01000030, 0, 0, "F1"},
        {59, 8, 0xffff, 0x01000000, IsSystem, SystemConsoleFirst, "alt F1 switches console"},
        {111, 12, 0xffff, 0x01000000, IsSystem, SystemReboot, "control alt delete"},
        {79, 0, '1', 0x20000031, 0, 0, "keypad 1"},
        {29, 0, 0xffff, 0x01000021, IsModifier, ModControl, "left control"},
        {100, 0, 0xffff, 0x01001103, IsModifier, ModAltGr, "right alt is AltGr"},
        {1, 0, 0xffff, 0x01000000, 0, 0, "escape"},
    });
}

} // namespace
