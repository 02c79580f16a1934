// SPDX-License-Identifier: MIT
// zmapdump --type, --keys and the key names of --key and --char, on a small
// German-like map: the command line, table-driven, with its statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboardmap.h"
#include "support/run.h"
#include "support/zmapfile.h"
#include "zmapdump.h"

using namespace ZKeyboardMap;

namespace {

constexpr uint16_t None = 0xffff;

// EQUAL a dead acute (Shift: dead grave), Y and Z swapped, ß on MINUS, € on
// AltGr+E, 1 on key 1 and on the keypad, a Compose key, and a key whose
// code the kernel names not. AltGr cannot be pressed with Shift held, so Ő
// on Shift+AltGr is typed with Caps Lock.
const std::vector<Mapping> Keymap = {
    {2, u'1', 0x31, ModPlain, 0, 0},
    {2, u'!', 0x21, ModShift, 0, 0},
    {12, 0x00df, 0xdf, ModPlain, 0, 0},
    {13, 0x00b4, 0x01001251, ModPlain, IsDead, 0},
    {13, u'`', 0x01001250, ModShift, IsDead, 0},
    {18, u'e', 0x45, ModPlain, IsLetter, 0},
    {18, u'E', 0x45, ModShift, IsLetter, 0},
    {18, 0x20ac, 0x20ac, ModAltGr, 0, 0},
    {21, u'z', 0x5a, ModPlain, IsLetter, 0},
    {21, u'Z', 0x5a, ModShift, IsLetter, 0},
    {39, 0x00f6, 0xf6, ModPlain, IsLetter, 0},
    {39, 0x0151, 0x0151, ModAltGr, IsLetter, 0},
    {39, 0x0150, 0x0150, ModShift | ModAltGr, IsLetter, 0},
    {42, None, 0x01000020, ModPlain, IsModifier, ModShift},
    {42, None, 0x01000020, ModAltGr, IsModifier, ModShift},
    {44, u'y', 0x59, ModPlain, IsLetter, 0},
    {44, u'Y', 0x59, ModShift, IsLetter, 0},
    {57, u' ', 0x20, ModPlain, 0, 0},
    {79, u'1', 0x20000031, ModPlain, 0, 0},
    {100, None, 0x01001103, ModPlain, IsModifier, ModAltGr},
    {58, None, 0x01000024, ModPlain, 0, 0},
    {127, None, 0x01001120, ModPlain, 0, 0},
    {0x2f0, None, 0x01000030, ModPlain, 0, 0},
};
const std::vector<Composing> Compose = {
    {0x00b4, u'e', 0x00e9},
    {u'`', u'e', 0x00e8},
    {u'z', u'z', 0x0292},
    {u'z', u'z', 0x01b7}, // the same pair again: never typed
    {u'y', u'!', 0x00ff},
};

struct Case {
    const char *name;
    std::vector<std::string> args; // the map's path follows
    int status;
    std::string out;               // exactly; or, where `err` is given and out empty, nothing
    std::string err = "";          // a part of standard error
};

const std::vector<Case> Cases = {
    {"type_characters_name_keys", {"--type", "Shift+z y ß"}, 0, "Zyß\n"},
    {"type_linux_names", {"--type", "Y Z Shift+MINUS"}, 0, "zy\n"},
    {"type_dead_key_and_rule", {"--type", "´ e ´ y ´ ´"}, 0, "é´y´\n"},
    {"type_both_names", {"--type", "´ (EQUAL) e"}, 0, "é\n"},
    {"type_wrong_name_beside", {"--type", "´ (MINUS) e"}, 1, "", "'(MINUS)' names no key"},
    {"type_raw_events", {"--type", "+42 ´ -42 e +18 -18 +30 -30"}, 0, "èe\n"},
    {"type_compose_first_rule", {"--type", "Compose z z Compose y Shift+1"}, 0, "ʒÿ\n"},
    {"type_altgr", {"--type", "AltGr+e +42 AltGr+e"}, 0, "€E\n"},
    {"type_caps_lock", {"--type", "CAPSLOCK ö AltGr+ö Shift+z CAPSLOCK ö"}, 0, "öŐzö\n"},
    {"type_digit_name_and_keypad", {"--type", "1 KP1"}, 0, "11\n"},
    {"type_unnamed_code", {"--type", "KEY_752 e"}, 0, "e\n"},
    {"type_unknown_word", {"--type", "e Foo"}, 1, "", "'Foo' names no key"},
    {"type_unknown_modifier", {"--type", "Hyper+e"}, 1, "", "'Hyper' in 'Hyper+e' is no modifier"},
    {"type_no_modifier_key", {"--type", "Control+e"}, 1, "", "no modifier key of the map gives Control"},
    {"type_no_modifier_key_held", {"--type", "Shift+AltGr+e"}, 1, "", "no modifier key of the map gives AltGr"},
    {"type_bad_raw_code", {"--type", "+70000"}, 1, "", "'+70000'"},
    {"type_takes_the_next_word", {"--type"}, 1, "", "no zmap file given"},
    {"keys_shortest", {"--keys", "Zé€ʒè ´1"}, 0, "Shift+z ´ e AltGr+e Compose z z Shift+´ e SPACE ´ SPACE 1\n"},
    {"keys_caps_lock", {"--keys", "Őő"}, 0, "CAPSLOCK AltGr+ö CAPSLOCK AltGr+ö\n"},
    {"keys_missing_character", {"--keys", "zaé"}, 5, "z ´ e\n", "no keys of"},
    {"keys_beyond_ffff", {"--keys", "e\xF0\x9F\x98\x80"}, 5, "e\n", "U+1F600"},
    {"keys_not_utf8", {"--keys", "e\xff"}, 1, "", "--keys needs UTF-8 text"},
    {"keys_no_verbose", {"--keys", "e", "--verbose"}, 1, "", "--verbose goes with --char or --type"},
    {"key_by_name", {"--key", "EQUAL"}, 0, "", ""},
    {"key_unknown_name", {"--key", "NOPE"}, 1, "", "--key 'NOPE' names no key"},
};

class TypingCommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(TypingCommandLine, OutputAndStatus)
{
    const Case &c = GetParam();
    testsupport::TempDir dir;
    const std::string map = dir.write("de.zmap", testsupport::zmapBytes(Keymap, Compose));
    std::vector<std::string> argv = {"zmapdump"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(map);
    std::string out, err;
    EXPECT_EQ(zmapdump::run(argv, out, err), c.status) << err;
    if (!c.out.empty() || !c.err.empty()) {
        EXPECT_EQ(out, c.out);
    }
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Cases, TypingCommandLine, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// The fixture map in a directory of its own, for the tests below.
class TypingKeyNames : public ::testing::Test {
protected:
    std::string runOn(const std::vector<std::string> &args, int &status);
    testsupport::TempDir m_dir;
    const std::string m_map = m_dir.write("de.zmap", testsupport::zmapBytes(Keymap, Compose));
};
using TypingVerbose = TypingKeyNames;

std::string TypingKeyNames::runOn(const std::vector<std::string> &args, int &status)
{
    std::vector<std::string> argv = {"zmapdump"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(m_map);
    std::string out, err;
    status = zmapdump::run(argv, out, err);
    return out;
}

// --key takes a key code, a Linux key name, the character the key types
// plain, or both names, and answers the same for each.
TEST_F(TypingKeyNames, KeyAcceptsEveryForm)
{
    int status = -1;
    const std::string by_code = runOn({"--key", "13"}, status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(by_code.find("key code 13"), std::string::npos);
    for (const std::string form : {"EQUAL", "´", "´ (EQUAL)"}) {
        EXPECT_EQ(runOn({"--key", form}, status), by_code) << form;
        EXPECT_EQ(status, 0);
    }
    // A character that names another key: the Linux name Y comes first.
    EXPECT_NE(runOn({"--key", "Y"}, status).find("key code 21"), std::string::npos);
    EXPECT_NE(runOn({"--key", "y"}, status).find("key code 44"), std::string::npos);
}

// --char names keys as --type reads them, the Linux name beside.
TEST_F(TypingKeyNames, CharWritesKeysAsTypeReadsThem)
{
    int status = -1;
    const std::string out = runOn({"--char", "é"}, status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("  ´ (EQUAL) e "), std::string::npos) << out;
    EXPECT_NE(runOn({"--char", "Y"}, status).find("  Shift+y (Z) "), std::string::npos);
    EXPECT_NE(runOn({"--char", "1"}, status).find("  1 "), std::string::npos);
}

// --verbose: a line per event with the record, what it did and the state.
TEST_F(TypingVerbose, TracesEveryEvent)
{
    int status = -1;
    const std::string out = runOn({"--type", "´ +42 -42 e", "--verbose"}, status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 7u) << out;
    EXPECT_NE(lines[0].find("+13 ´"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("key 13 plain"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("dead key ´"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("S=plain caps=off num=off accent=´"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find("modifier shift"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("S=shift"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("modifier released"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("character e, types é"), std::string::npos) << lines[4];
    EXPECT_NE(lines[4].find("accent=none"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[6], "é");
}

} // namespace
