// SPDX-License-Identifier: MIT
// The typing model: one small fixture map, and a table of key event scripts,
// one or more per rule of zmap(5)'s "HOW A HANDLER TYPES", each with the text
// it must type and the state it must leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboardmap.h"
#include "model/format.h"
#include "typing/typist.h"

using namespace ZKeyboardMap;
using keyconv::typing::Action;
using keyconv::typing::Typist;

namespace {

constexpr uint16_t None = 0xffff;

// Keys of the fixture.
enum : uint16_t {
    KeyA = 30,      // a A, letter; Control+a a shortcut
    KeyE = 18,      // e E, letter
    KeyN = 49,      // n N, letter; AltGr: ñ without the Shift record
    KeyO = 24,      // o, letter, no Shift record
    Key1 = 2,       // 1 ! (no letter flag); AltGr ¹
    KeySpace = 57,
    KeyAcute = 13,  // dead ´, Shift: dead ` ; AltGr: dead ¨ that no rule knows
    KeyCaret = 26,  // dead ^
    KeyTab = 15,    // a control character: U+0009
    KeyEnter = 28,  // no character at all
    KeyShiftL = 42,
    KeyShiftR = 54,
    KeyAltGr = 100,
    KeyCtrl = 29,
    KeyCaps = 58,
    KeyNum = 69,
    KeyCompose = 127,
    KeyNone = 99,  // no record
};

const std::vector<Mapping> Keymap = {
    {Key1, u'1', 0x31, ModPlain, 0, 0},
    {Key1, u'!', 0x21, ModShift, 0, 0},
    {Key1, 0x00b9, 0xb9, ModAltGr, 0, 0},
    {KeyAcute, 0x00b4, 0x01001252, ModPlain, IsDead, 0},
    {KeyAcute, u'`', 0x01001250, ModShift, IsDead, 0},
    {KeyAcute, 0x00a8, 0x01001257, ModAltGr, IsDead, 0},
    {KeyTab, 0x0009, 0x01000001, ModPlain, 0, 0},
    {KeyE, u'e', 0x45, ModPlain, IsLetter, 0},
    {KeyE, u'E', 0x45, ModShift, IsLetter, 0},
    {KeyO, u'o', 0x4f, ModPlain, IsLetter, 0},
    {KeyCaret, u'^', 0x01001252, ModPlain, IsDead, 0},
    {KeyEnter, None, 0x01000004, ModPlain, 0, 0},
    {KeyCtrl, None, 0x01000021, ModPlain, IsModifier, ModControl},
    {KeyA, u'a', 0x41, ModPlain, IsLetter, 0},
    {KeyA, u'A', 0x41, ModShift, IsLetter, 0},
    {KeyA, 0x0001, 0x04000041, ModControl, IsLetter, 0},
    {KeyShiftL, None, 0x01000020, ModPlain, IsModifier, ModShift},
    {KeyShiftL, None, 0x01000020, ModShift, IsModifier, ModShift},
    {KeyShiftL, None, 0x01000020, ModAltGr, IsModifier, ModShift},
    {KeyN, u'n', 0x4e, ModPlain, IsLetter, 0},
    {KeyN, u'N', 0x4e, ModShift, IsLetter, 0},
    {KeyN, 0x00f1, 0xf1, ModAltGr, IsLetter, 0},
    {KeyShiftR, None, 0x01000020, ModPlain, IsModifier, ModShift},
    {KeyShiftR, None, 0x01000020, ModShift, IsModifier, ModShift},
    {KeySpace, u' ', 0x20, ModPlain, 0, 0},
    {KeySpace, u' ', 0x20, ModShift, 0, 0},
    {KeyCaps, None, 0x01000024, ModPlain, 0, 0},
    {KeyNum, None, 0x01000025, ModPlain, 0, 0},
    {KeyAltGr, None, 0x01001103, ModPlain, IsModifier, ModAltGr},
    {KeyAltGr, None, 0x01001103, ModShift, IsModifier, ModAltGr},
    {KeyCompose, None, 0x01001120, ModPlain, 0, 0},
};

const std::vector<Composing> Compose = {
    {0x00b4, u'e', 0x00e9},  // ´ e -> é
    {u'^', u'e', 0x00ea},    // ^ e -> ê
    {u'`', u'e', 0x00e8},    // ` e -> è
    {0x00b4, 0x00b4, 0x2032}, // ´ ´ -> ′ (a rule for the accent on itself)
    {u'o', u'e', 0x0153},    // o e -> œ
    {u'o', u'e', 0x00f8},    // the same pair again: the first rule wins
    {u'^', u'1', 0x00b9},    // ^ 1 -> ¹
    {0x00b4, u'^', 0x1fef},  // ´ ^ -> a rule for a dead key's accent
};

// A script: "+N" presses key N, "-N" releases it, "N" presses and releases.
struct Case {
    const char *name;
    std::vector<std::string> events;
    std::u16string text;
    uint8_t modifiers = 0;
    bool caps = false;
    bool num = false;
    std::optional<uint16_t> accent = std::nullopt;
};

void play(Typist &t, const std::string &event)
{
    const auto code = static_cast<uint16_t>(std::stoi(event.substr(event[0] == '+' || event[0] == '-')));
    if (event[0] != '-')
        t.press(code);
    if (event[0] != '+')
        t.release(code);
}

std::string k(uint16_t code) { return std::to_string(code); }
std::string down(uint16_t code) { return "+" + std::to_string(code); }
std::string up(uint16_t code) { return "-" + std::to_string(code); }

const std::vector<Case> Cases = {
    // A press takes (K, S), exact match; no record: nothing.
    {"plain keys", {k(KeyA), k(KeyE), k(Key1)}, u"ae1"},
    {"Shift held", {down(KeyShiftL), k(KeyA), k(Key1), up(KeyShiftL), k(KeyA)}, u"A!a"},
    {"no record in S types nothing", {down(KeyShiftL), k(KeyO), up(KeyShiftL), k(KeyO)}, u"o"},
    {"a key without records", {k(KeyNone), k(KeyA)}, u"a"},
    {"AltGr and Shift+AltGr", {down(KeyAltGr), k(Key1), down(KeyShiftL), k(Key1)},
     u"\u00b9", ModAltGr | ModShift},
    // Caps Lock: a letter takes (K, S xor Shift) where that exists.
    {"Caps Lock on a letter", {k(KeyCaps), k(KeyA), k(Key1)}, u"A1", 0, true},
    {"Caps Lock with Shift", {k(KeyCaps), down(KeyShiftL), k(KeyA), k(Key1)}, u"a!", ModShift, true},
    {"Caps Lock without the other record", {k(KeyCaps), k(KeyO), down(KeyAltGr), k(KeyN)},
     u"o\u00f1", ModAltGr, true},
    {"Caps Lock toggles at the press", {k(KeyCaps), k(KeyCaps), k(KeyA)}, u"a"},
    // Modifier keys: a release clears the bits its own press set.
    {"release clears only its own bits",
     {down(KeyAltGr), down(KeyShiftL), up(KeyShiftL), k(Key1)}, u"\u00b9", ModAltGr},
    {"release of the other modifier",
     {down(KeyAltGr), down(KeyShiftL), up(KeyAltGr), k(Key1)}, u"!", ModShift},
    {"two keys for one modifier", {down(KeyShiftL), down(KeyShiftR), up(KeyShiftR), k(KeyA)}, u"a"},
    {"release of a key never pressed", {down(KeyShiftL), up(KeyShiftR), k(KeyA)}, u"A", ModShift},
    {"Num Lock toggles", {k(KeyNum), k(Key1)}, u"1", 0, false, true},
    {"Num Lock twice", {k(KeyNum), k(KeyNum)}, u""},
    // Dead keys.
    {"dead key and a rule", {k(KeyAcute), k(KeyE)}, u"\u00e9"},
    {"dead key with Shift", {down(KeyShiftL), k(KeyAcute), up(KeyShiftL), k(KeyE)}, u"\u00e8"},
    {"dead key and space", {k(KeyAcute), k(KeySpace)}, u"\u00b4"},
    {"dead key and a character of no rule", {k(KeyAcute), k(KeyA)}, u"\u00b4a"},
    {"dead key, no rule for it at all", {down(KeyAltGr), k(KeyAcute), up(KeyAltGr), k(KeyE)},
     u"\u00a8e"},
    {"dead key on itself types the accent", {k(KeyCaret), k(KeyCaret)}, u"^"},
    {"dead key twice with a rule for the pair", {k(KeyAcute), k(KeyAcute)}, u"\u2032"},
    {"dead key while an accent is pending", {k(KeyAcute), k(KeyCaret)}, u"\u1fef"},
    {"dead key then another with no rule", {k(KeyCaret), k(KeyAcute)}, u"^\u00b4"},
    {"modifier keys leave the accent pending",
     {k(KeyCaret), down(KeyShiftL), k(Key1)}, u"^!", ModShift},
    {"Num Lock leaves the accent pending", {k(KeyCaret), k(KeyNum), k(KeyE)}, u"\u00ea", 0, false, true},
    {"Caps Lock leaves the accent pending", {k(KeyCaret), k(KeyCaps), k(KeyE)}, u"^E", 0, true},
    {"a shortcut leaves the accent pending",
     {k(KeyCaret), down(KeyCtrl), k(KeyA), up(KeyCtrl), k(Key1)}, u"\u00b9"},
    {"a control character leaves the accent pending", {k(KeyAcute), k(KeyTab), k(KeyEnter), k(KeyE)},
     u"\u00e9"},
    {"an accent still pending at the end", {k(KeyA), k(KeyAcute)}, u"a", 0, false, false, 0x00b4},
    // Compose sequences.
    {"Compose with a rule", {k(KeyCompose), k(KeyO), k(KeyE), k(KeyA)}, u"\u0153a"},
    {"Compose without a rule", {k(KeyCompose), k(KeyA), k(KeyE), k(KeyA)}, u"a"},
    {"Compose with a dead key's accent", {k(KeyCompose), k(KeyAcute), k(KeyE)}, u"\u00e9"},
    {"Compose drops a pending accent", {k(KeyAcute), k(KeyCompose), k(KeyO), k(KeyE)}, u"\u0153"},
    {"Compose restarts a sequence", {k(KeyCompose), k(KeyA), k(KeyCompose), k(KeyO), k(KeyE)},
     u"\u0153"},
    {"Compose and modifiers", {k(KeyCompose), down(KeyShiftL), up(KeyShiftL), k(KeyO), k(KeyE)},
     u"\u0153"},
    // Shortcuts and control characters type nothing.
    {"Control shortcut", {down(KeyCtrl), k(KeyA), up(KeyCtrl), k(KeyA)}, u"a"},
    {"control characters and keys without one", {k(KeyTab), k(KeyEnter), k(KeyE)}, u"e"},
};

class TypingRules : public ::testing::TestWithParam<Case> {};

TEST_P(TypingRules, TypesAndLeavesState)
{
    const Case &c = GetParam();
    Typist t(Keymap, Compose);
    for (const std::string &event : c.events)
        play(t, event);
    EXPECT_EQ(t.text(), c.text);
    EXPECT_EQ(t.modifiers(), c.modifiers);
    EXPECT_EQ(t.capsLock(), c.caps);
    EXPECT_EQ(t.numLock(), c.num);
    EXPECT_EQ(t.pendingAccent(), c.accent);
}

INSTANTIATE_TEST_SUITE_P(Rules, TypingRules, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// What each event reports: the record used and what it did.
TEST(TypingSteps, ReportRecordAndAction)
{
    Typist t(Keymap, Compose);
    const auto shift = t.press(KeyShiftL);
    EXPECT_EQ(shift.action, Action::Modifier);
    ASSERT_TRUE(shift.record);
    EXPECT_EQ(shift.record->keycode, KeyShiftL);
    EXPECT_EQ(t.press(KeyA).record->unicode, u'A');
    EXPECT_EQ(t.release(KeyA).action, Action::Release);
    EXPECT_EQ(t.release(KeyShiftL).action, Action::ModifierUp);
    EXPECT_EQ(t.press(KeyNone).action, Action::NoRecord);
    EXPECT_FALSE(t.press(KeyNone).record);
    EXPECT_EQ(t.press(KeyCaps).action, Action::CapsLock);
    EXPECT_EQ(t.press(KeyNum).action, Action::NumLock);
    const auto dead = t.press(KeyAcute);
    EXPECT_EQ(dead.action, Action::DeadKey);
    EXPECT_TRUE(dead.typed.empty());
    const auto joined = t.press(KeyE);
    EXPECT_EQ(joined.action, Action::Character);
    // Caps Lock is on: the letter E, and the rule for ´ and E is missing.
    EXPECT_EQ(joined.typed, u"\u00b4E");
    EXPECT_EQ(t.press(KeyCompose).action, Action::ComposeStart);
    EXPECT_TRUE(t.composing());
    EXPECT_EQ(t.press(KeyTab).action, Action::Nothing);
    EXPECT_EQ(t.press(KeyEnter).action, Action::Nothing);
    t.press(KeyCtrl);
    EXPECT_EQ(t.press(KeyA).action, Action::Shortcut);
}

TEST(TypingRulesLookup, FirstComposeRuleWins)
{
    Typist t(Keymap, Compose);
    EXPECT_EQ(t.rule(u'o', u'e'), 0x0153);
    EXPECT_EQ(t.rule(u'e', u'o'), std::nullopt);
}

} // namespace
