// SPDX-License-Identifier: MIT
// The keysym table: X keysyms take the console key of the same meaning, not
// of the same name; dead keys, console switches and characters.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "keysyms/keysyms.h"
#include "model/format.h"

using namespace xkb2zmap;

namespace {

TEST(KeysymTable, MapsByMeaningNotByName)
{
    struct Case {
        xkb_keysym_t keysym;
        const char *console; // the console key with that meaning, or null
        uint32_t added;
    };
    const Case cases[] = {
        {XKB_KEY_Home, "Find", 0},
        {XKB_KEY_End, "Select", 0},
        {XKB_KEY_Delete, "Remove", 0},
        {XKB_KEY_BackSpace, "BackSpace", 0},
        {XKB_KEY_Multi_key, "Compose", 0},
        {XKB_KEY_Prior, "Prior", 0},
        {XKB_KEY_ISO_Left_Tab, "Tab", 0},
        {XKB_KEY_F12, "F12", 0},
        {XKB_KEY_F35, "F35", 0},
        {XKB_KEY_KP_1, "KP_1", 0},
        {XKB_KEY_KP_Enter, "KP_Enter", 0},
        {XKB_KEY_KP_Decimal, "KP_Period", 0},
        {XKB_KEY_KP_Separator, "KP_Comma", 0},
        {XKB_KEY_KP_Home, "Find", keyconv::format::ZvKeypad},
        {XKB_KEY_KP_Delete, "Remove", keyconv::format::ZvKeypad},
        {XKB_KEY_XF86AudioRaiseVolume, "VolumeUp", 0},
        {XKB_KEY_XF86AudioPrev, "MediaPrevious", 0},
        // Same name, other meaning, or no console key at all.
        {XKB_KEY_Find, nullptr, 0},
        {XKB_KEY_Select, nullptr, 0},
        {XKB_KEY_Break, nullptr, 0},
        {XKB_KEY_Menu, nullptr, 0},
        {XKB_KEY_XF86AudioMute, nullptr, 0},
        {XKB_KEY_a, nullptr, 0},
    };
    for (const Case &c : cases) {
        const auto code = specialKeyCode(c.keysym);
        if (!c.console) {
            EXPECT_FALSE(code) << std::hex << c.keysym;
            continue;
        }
        ASSERT_TRUE(code) << c.console;
        const uint32_t console = consoleKeyCode(c.console);
        ASSERT_NE(console, keyconv::format::NoKey) << c.console;
        EXPECT_EQ(*code, console | c.added) << c.console;
    }
    // The traps in numbers: Delete is not BackSpace, Home is Find.
    EXPECT_EQ(*specialKeyCode(XKB_KEY_Delete), 0x01000007u);
    EXPECT_EQ(*specialKeyCode(XKB_KEY_BackSpace), 0x01000003u);
    EXPECT_EQ(*specialKeyCode(XKB_KEY_Home), 0x01000010u);
}

TEST(KeysymTable, DeadKeysGraveToHorn)
{
    struct Case {
        xkb_keysym_t keysym;
        uint32_t code;
        uint16_t character;
    };
    const Case cases[] = {
        // The console's ASCII stand-ins.
        {XKB_KEY_dead_grave, 0x01001250, 0x0060},
        {XKB_KEY_dead_acute, 0x01001251, 0x0027},
        {XKB_KEY_dead_circumflex, 0x01001252, 0x005e},
        {XKB_KEY_dead_tilde, 0x01001253, 0x007e},
        {XKB_KEY_dead_diaeresis, 0x01001257, 0x0022},
        {XKB_KEY_dead_cedilla, 0x0100125b, 0x002c},
        // Spacing forms.
        {XKB_KEY_dead_macron, 0x01001254, 0x00af},
        {XKB_KEY_dead_caron, 0x0100125a, 0x02c7},
        {XKB_KEY_dead_ogonek, 0x0100125c, 0x02db},
        {XKB_KEY_dead_horn, 0x01001262, 0x031b},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(isMappedDeadKey(c.keysym));
        EXPECT_EQ(deadKeyCode(c.keysym), c.code);
        EXPECT_EQ(deadKeyCharacter(c.keysym), c.character) << std::hex << c.keysym;
    }
    EXPECT_FALSE(isMappedDeadKey(XKB_KEY_dead_stroke));
    EXPECT_FALSE(isMappedDeadKey(XKB_KEY_grave));
    // All of them lie in the format's dead key range, with distinct characters.
    std::set<uint16_t> characters;
    for (xkb_keysym_t k = XKB_KEY_dead_grave; k <= XKB_KEY_dead_horn; ++k) {
        EXPECT_GE(deadKeyCode(k), keyconv::format::FirstDeadKey);
        EXPECT_LE(deadKeyCode(k), keyconv::format::LastDeadKey);
        characters.insert(deadKeyCharacter(k));
    }
    EXPECT_EQ(characters.size(), std::size_t(XKB_KEY_dead_horn - XKB_KEY_dead_grave + 1));
}

TEST(KeysymTable, DeadKeysBeyondHornHaveStandInsOfTheirOwn)
{
    // A few chosen ones, then every dead keysym: each is kept, with a code
    // by the same rule as the console's and a character no other has.
    EXPECT_EQ(deadKeyCharacter(XKB_KEY_dead_currency), 0x00a4);
    EXPECT_EQ(deadKeyCode(XKB_KEY_dead_currency), 0x0100126fu);
    EXPECT_EQ(deadKeyCharacter(XKB_KEY_dead_greek), 0x00b5);
    EXPECT_EQ(deadKeyCode(XKB_KEY_dead_greek), 0x0100128cu);
    EXPECT_EQ(deadKeyCharacter(XKB_KEY_dead_belowmacron), 0x02cd);
    EXPECT_EQ(deadKeyCharacter(XKB_KEY_dead_abovecomma), 0x1fbf);
    std::set<uint16_t> characters;
    int dead = 0;
    for (xkb_keysym_t k = XKB_KEY_dead_grave; k <= XKB_KEY_dead_longsolidusoverlay; ++k) {
        char name[64];
        if (xkb_keysym_get_name(k, name, sizeof name) <= 0 || std::string_view(name).substr(0, 5) != "dead_")
            continue;
        ++dead;
        EXPECT_TRUE(isDeadKeysym(k)) << name;
        EXPECT_EQ(isMappedDeadKey(k), k <= XKB_KEY_dead_horn) << name;
        EXPECT_EQ(deadKeyCode(k), keyconv::format::FirstDeadKey + (k - XKB_KEY_dead_grave)) << name;
        EXPECT_TRUE(characters.insert(deadKeyCharacter(k)).second) << name << " shares its character";
    }
    EXPECT_GE(dead, 49);
    EXPECT_FALSE(isDeadKeysym(XKB_KEY_grave));
    EXPECT_FALSE(isDeadKeysym(0xfe70)); // AccessX_Enable, between the dead keys
}

TEST(KeysymTable, SystemKeys)
{
    EXPECT_EQ(systemCode(XKB_KEY_XF86Switch_VT_1), 0x100);
    EXPECT_EQ(systemCode(XKB_KEY_XF86Switch_VT_12), 0x10b);
    EXPECT_EQ(systemCode(XKB_KEY_Terminate_Server), 0x300);
    EXPECT_FALSE(systemCode(XKB_KEY_F1));
}

TEST(KeysymTable, KeysThatNoConsoleHas)
{
    EXPECT_TRUE(isWithoutConsole(XKB_KEY_Super_L));
    EXPECT_TRUE(isWithoutConsole(XKB_KEY_Hyper_R));
    EXPECT_TRUE(isWithoutConsole(XKB_KEY_XF86AudioMute));
    // XF86 keysyms that have a console key are no loss at all.
    EXPECT_FALSE(isWithoutConsole(XKB_KEY_XF86AudioRaiseVolume));
    EXPECT_FALSE(isWithoutConsole(XKB_KEY_XF86Switch_VT_3));
    EXPECT_FALSE(isWithoutConsole(XKB_KEY_Mode_switch));
}

TEST(KeysymTable, CharacterKeyCodes)
{
    EXPECT_EQ(characterKeyCode('a'), 0x41u);
    EXPECT_EQ(characterKeyCode('Z'), 0x5au);
    EXPECT_EQ(characterKeyCode(0xe4), 0xe4u); // accented letters keep their code point
    EXPECT_EQ(characterKeyCode(0x20), 0x20u);
    EXPECT_EQ(characterKeyCode(0x0105), keyconv::format::NoKey);
    EXPECT_EQ(characterKeyCode(0x1b), keyconv::format::NoKey);
}

} // namespace
