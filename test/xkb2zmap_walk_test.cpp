// SPDX-License-Identifier: MIT
// The state walk on a fixture keymap: the records of a letter, a four-level
// key with dead keys, AltGr, Ctrl+Alt+F1, the keypad, modifier keys, a
// character above U+FFFF, a level 5 symbol and Super, one by one.
#include <gtest/gtest.h>

#include <algorithm>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "model/format.h"
#include "support/mapping_text.h"
#include "support/xkb_support.h"
#include "walk.h"

using namespace ZKeyboardMap;
using keyconv::format::NoCharacter;
using keyconv::format::NoKey;

namespace {

// A fixture keymap walked once for the tests of a suite; File names it.
template <typename File> class Walked : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_fixture = testsupport::loadFixture(File::name);
        ASSERT_TRUE(s_fixture->keymap) << File::name << " does not compile";
        s_walk = new xkb2zmap::WalkResult(xkb2zmap::walkKeymap(s_fixture->keymap.get()));
    }
    static void TearDownTestSuite()
    {
        delete s_walk;
        s_walk = nullptr;
        s_fixture.reset();
    }

    static const Mapping *find(uint16_t key, uint8_t set)
    {
        for (const Mapping &m : s_walk->keymap) {
            if (m.keycode == key && m.modifiers == set)
                return &m;
        }
        return nullptr;
    }

    static const xkb2zmap::Loss *loss(uint16_t key, xkb_keysym_t keysym)
    {
        for (const auto &l : s_walk->losses) {
            if (l.key == key && l.keysym == keysym)
                return &l;
        }
        return nullptr;
    }

    // The character a keysym starts or continues compose sequences with;
    // -1 for none.
    static int typed(xkb_keysym_t keysym)
    {
        for (const auto &[k, c] : s_walk->typed) {
            if (k == keysym)
                return int(c);
        }
        return -1;
    }

    static inline std::unique_ptr<testsupport::FixtureKeymap> s_fixture;
    static inline xkb2zmap::WalkResult *s_walk = nullptr;
};

struct SmallXkb {
    static constexpr const char *name = "small.xkb";
};
using WalkTest = Walked<SmallXkb>;

// Evdev key codes of the fixture.
enum : uint16_t {
    KeyEsc = 1, KeyOne = 2, KeyEacute = 3, KeyDead = 13, KeyBackSpace = 14, KeyQ = 16, KeyW = 17, KeyE = 18,
    KeyCtrl = 29, KeyA = 30, KeyShift = 42, KeyAlt = 56, KeyCaps = 58, KeyF1 = 59, KeyNumLock = 69,
    KeyKp7 = 71, KeyLevel5 = 86, KeyKpEnter = 96, KeyAltGr = 100, KeyHome = 102, KeyDelete = 111,
    KeySuper = 125, KeyCompose = 127, KeyModeSwitch = 195,
};

constexpr uint8_t Plain = 0, Shift = ModShift, AltGr = ModAltGr, Control = ModControl,
                  Alt = ModAlt;

TEST_F(WalkTest, RecordsOfEachKindOfKey)
{
    const Mapping expected[] = {
        // A letter: the capital's key code, its case from the keysym; Control
        // and Alt are not used by the key, so they travel in the key code.
        {KeyA, 'a', 0x41, Plain, IsLetter, 0},
        {KeyA, 'A', 0x41, Shift, IsLetter, 0},
        {KeyA, 'a', 0x41, AltGr, IsLetter, 0},
        {KeyA, 'a', 0x04000041, Control, IsLetter, 0},
        {KeyA, 'A', 0x04000041, Shift | Control, IsLetter, 0},
        {KeyA, 'a', 0x08000041, Alt, IsLetter, 0},
        {KeyA, 'a', 0x0c000041, Control | Alt, IsLetter, 0},
        // AltGr chooses levels 3 and 4 and is not carried; a character
        // outside Latin-1 has no key code.
        {KeyQ, '@', 0x40, AltGr, IsLetter, 0},
        {KeyQ, 0x03a9, NoKey, Shift | AltGr, IsLetter, 0},
        {KeyQ, '@', 0x04000040, AltGr | Control, IsLetter, 0},
        // Caps Lock capitalises e on an EIGHT_LEVEL key too, but changes
        // neither the euro sign nor a digit: no letter flag there.
        {KeyE, 'e', 0x45, Plain, IsLetter, 0},
        {KeyE, 0x20ac, NoKey, AltGr, 0, 0},
        {KeyOne, '1', 0x31, Plain, 0, 0},
        {KeyOne, '!', 0x21, Shift, 0, 0},
        {KeyOne, 0xb9, 0xb9, AltGr, 0, 0},
        // Caps Lock capitalises a letter whatever the key type says about
        // Lock, as libxkbcommon does when it types.
        {KeyEacute, 0xe9, 0xe9, Plain, IsLetter, 0},
        {KeyEacute, '2', 0x32, Shift, 0, 0},
        // Dead keys on four levels: the ASCII stand-ins of the console, the
        // spacing form for the others, codes from 0x01001250 on.
        {KeyDead, 0x0027, 0x01001251, Plain, IsDead, 0},
        {KeyDead, 0x0060, 0x01001250, Shift, IsDead, 0},
        {KeyDead, 0x02c7, 0x0100125a, AltGr, IsDead, 0},
        {KeyDead, 0x031b, 0x01001262, Shift | AltGr, IsDead, 0},
        {KeyDead, 0x0027, 0x05001251, Control, IsDead, 0},
        // Ctrl+F1 keeps Control; Ctrl+Alt+F1 switches to console 1.
        {KeyF1, NoCharacter, 0x01000030, Plain, 0, 0},
        {KeyF1, NoCharacter, 0x05000030, Control, 0, 0},
        {KeyF1, NoCharacter, 0x09000030, Alt, 0, 0},
        {KeyF1, NoCharacter, 0x01000000, Control | Alt, IsSystem, SystemConsoleFirst},
        {KeyBackSpace, NoCharacter, 0x01000003, Plain, 0, 0},
        {KeyBackSpace, NoCharacter, 0x01000000, Control | Alt, IsSystem, SystemZap},
        // The keypad is read with NumLock on.
        {KeyKp7, '7', 0x20000037, Plain, 0, 0},
        {KeyKp7, NoCharacter, 0x21000010, Shift, 0, 0},
        {KeyKp7, '7', 0x24000037, Control, 0, 0},
        {KeyKpEnter, NoCharacter, 0x21000005, Plain, 0, 0},
        // Keys named differently in X and on the console.
        {KeyEsc, NoCharacter, 0x01000000, Plain, 0, 0},
        {KeyHome, NoCharacter, 0x01000010, Plain, 0, 0},
        {KeyDelete, NoCharacter, 0x01000007, Plain, 0, 0},
        {KeyCompose, NoCharacter, 0x01001120, Plain, 0, 0},
        {KeyCaps, NoCharacter, 0x01000024, Plain, 0, 0},
        {KeyNumLock, NoCharacter, 0x01000025, Plain, 0, 0},
        // Modifier keys by what pressing them does, in every set.
        {KeyShift, NoCharacter, 0x01000020, Plain, IsModifier, ModShift},
        {KeyShift, NoCharacter, 0x01000020, Shift | AltGr, IsModifier, ModShift},
        {KeyCtrl, NoCharacter, 0x01000021, Plain, IsModifier, ModControl},
        {KeyAlt, NoCharacter, 0x01000023, Plain, IsModifier, ModAlt},
        {KeyAltGr, NoCharacter, 0x01001103, Plain, IsModifier, ModAltGr},
    };
    for (const Mapping &want : expected) {
        const Mapping *got = find(want.keycode, want.modifiers);
        ASSERT_NE(got, nullptr) << "no record for " << testsupport::describe(want);
        EXPECT_EQ(testsupport::describe(*got), testsupport::describe(want));
    }
}

TEST_F(WalkTest, WritesNothingForWhatAZmapCannotHold)
{
    // Above U+FFFF, Super, level 5 shift and Mode_switch give no record.
    EXPECT_EQ(find(KeyW, AltGr), nullptr);
    EXPECT_EQ(find(KeyW, Shift | AltGr), nullptr);
    EXPECT_EQ(find(KeySuper, Plain), nullptr);
    EXPECT_EQ(find(KeyLevel5, Plain), nullptr);
    EXPECT_EQ(find(KeyModeSwitch, Plain), nullptr);
    // VoidSymbol is nothing to type, and nothing lost either (see below).
    EXPECT_EQ(find(KeyEacute, Shift | AltGr), nullptr);
    // Only Shift, AltGr, Control and Alt: no left/right sets.
    for (const Mapping &m : s_walk->keymap)
        EXPECT_LT(m.modifiers, 16) << testsupport::describe(m);
    EXPECT_TRUE(std::is_sorted(s_walk->keymap.begin(), s_walk->keymap.end()));
}

TEST_F(WalkTest, ReportsEachLossOnceWithItsPlace)
{
    struct Case {
        uint16_t key;
        xkb_keysym_t keysym;
        xkb2zmap::Loss::Kind kind;
        const char *place;
        bool listed;
    };
    const Case cases[] = {
        {KeyW, 0x0101d400, xkb2zmap::Loss::AboveBmp, "altgr", true},
        {KeyW, 0x0101d401, xkb2zmap::Loss::AboveBmp, "shift+altgr", true},
        {KeyE, XKB_KEY_udiaeresis, xkb2zmap::Loss::OutOfReach, "level 5", true},
        {KeyE, XKB_KEY_Udiaeresis, xkb2zmap::Loss::OutOfReach, "level 6", true},
        // Keys that no console has, or that type nothing: counted only.
        {KeySuper, XKB_KEY_Super_L, xkb2zmap::Loss::NoEquivalent, "plain", false},
        {KeyModeSwitch, XKB_KEY_Mode_switch, xkb2zmap::Loss::NoEquivalent, "plain", false},
        {KeyLevel5, XKB_KEY_ISO_Level5_Shift, xkb2zmap::Loss::NoEquivalent, "plain", false},
    };
    for (const Case &c : cases) {
        const xkb2zmap::Loss *l = loss(c.key, c.keysym);
        ASSERT_NE(l, nullptr) << "key " << c.key << " keysym " << std::hex << c.keysym;
        EXPECT_EQ(l->kind, c.kind) << c.place;
        EXPECT_EQ(l->place, c.place);
        EXPECT_EQ(l->listed, c.listed) << c.place;
    }
    EXPECT_EQ(s_walk->losses.size(), std::size(cases));
}

TEST_F(WalkTest, CollectsWhatComposeSequencesNeed)
{
    EXPECT_TRUE(s_walk->has_compose_key);
    const std::vector<xkb_keysym_t> dead = {XKB_KEY_dead_grave, XKB_KEY_dead_acute,
                                            XKB_KEY_dead_caron, XKB_KEY_dead_horn};
    EXPECT_EQ(s_walk->dead_keys, dead);
    EXPECT_EQ(typed(XKB_KEY_a), 'a');
    EXPECT_EQ(typed(XKB_KEY_A), 'A');
    EXPECT_EQ(typed(XKB_KEY_Greek_OMEGA), 0x03a9);
    // Keys without a character start no sequence; the keypad's 7 does, as
    // no other key types a 7.
    EXPECT_EQ(typed(XKB_KEY_Escape), -1);
    EXPECT_EQ(typed(XKB_KEY_KP_7), '7');
}

TEST(WalkModifierSetWords, NamesTheModifiers)
{
    EXPECT_EQ(xkb2zmap::modifierSetWords(0), "plain");
    EXPECT_EQ(xkb2zmap::modifierSetWords(ModShift | ModAltGr), "shift+altgr");
    EXPECT_EQ(xkb2zmap::modifierSetWords(15), "shift+altgr+control+alt");
}

} // namespace

namespace {

TEST(WalkBeyondTheRecords, AnAltGrKeyNoRecordHoldsGivesNoAltGrSets)
{
    const auto fixture = testsupport::loadFixture("beyond.xkb");
    ASSERT_TRUE(fixture->keymap);
    const auto walk = xkb2zmap::walkKeymap(fixture->keymap.get());
    ASSERT_FALSE(walk.keymap.empty());
    for (const Mapping &m : walk.keymap) {
        EXPECT_LE(m.keycode, keyconv::format::MaxKeycode);
        EXPECT_FALSE(m.modifiers & ModAltGr) << testsupport::describe(m);
    }
}

} // namespace

namespace {

// What a key does is decided in each modifier set, and the keypad by where
// the key sits: per-set.xkb.
struct PerSetXkb {
    static constexpr const char *name = "per-set.xkb";
};
using WalkPerSetTest = Walked<PerSetXkb>;

enum : uint16_t {
    KeyRow1 = 2, KeyDeadCircumflex = 13, KeyLatchTwice = 33, KeyLatch = 40, KeyKpAdd = 78,
    KeyKp1 = 79, KeyKp2 = 80, KeyKpDecimal = 83, KeyRightAlt = 100,
};

constexpr uint32_t AltGrCode = 0x01001103, ComposeCode = 0x01001120;

TEST_F(WalkPerSetTest, RecordsOfKeysWhosePartDependsOnTheSet)
{
    const Mapping expected[] = {
        // AltGr plain, the Compose key with Shift (where it does not hold
        // AltGr itself), AltGr again in every set that AltGr leads to, so
        // that releasing the key finds the modifier.
        {KeyRightAlt, NoCharacter, AltGrCode, Plain, IsModifier, ModAltGr},
        {KeyRightAlt, NoCharacter, ComposeCode, Shift, 0, 0},
        {KeyRightAlt, NoCharacter, 0x04000000 | ComposeCode, Shift | Control, 0, 0},
        {KeyRightAlt, NoCharacter, 0x04000000 | AltGrCode, Control, IsModifier, ModAltGr},
        {KeyRightAlt, NoCharacter, AltGrCode, AltGr, IsModifier, ModAltGr},
        {KeyRightAlt, NoCharacter, AltGrCode, Shift | AltGr, IsModifier, ModAltGr},
        // A key that latches AltGr types its Shift level.
        {KeyLatch, NoCharacter, AltGrCode, Plain, IsModifier, ModAltGr},
        {KeyLatch, '"', '"', Shift, 0, 0},
        {KeyLatch, '"', 0x08000000 | '"', Shift | Alt, 0, 0},
        {KeyLatch, NoCharacter, 0x08000000 | AltGrCode, Alt, IsModifier, ModAltGr},
        {KeyLatch, NoCharacter, AltGrCode, AltGr, IsModifier, ModAltGr},
        {KeyLatch, NoCharacter, AltGrCode, Shift | AltGr, IsModifier, ModAltGr},
        {KeyLatchTwice, NoCharacter, AltGrCode, Shift, IsModifier, ModAltGr},
        // Keypad keysyms on the number row: read without NumLock, as the
        // key is not on the keypad.
        {KeyRow1, '1', 0x20000031, Plain, 0, 0},
        {KeyRow1, '!', '!', Shift, 0, 0},
        {KeyRow1, 0xbc, 0xbc, AltGr, 0, 0},
        // A keypad key is read with NumLock on, whatever its first level.
        {KeyKp1, '1', 0x20000031, Plain, 0, 0},
        {KeyKpDecimal, '.', 0x2000002e, Plain, 0, 0},
        {KeyKpDecimal, ',', ',', Shift, 0, 0},
    };
    for (const Mapping &want : expected) {
        const Mapping *got = find(want.keycode, want.modifiers);
        ASSERT_NE(got, nullptr) << "no record for " << testsupport::describe(want);
        EXPECT_EQ(testsupport::describe(*got), testsupport::describe(want));
    }
    EXPECT_EQ(find(KeyRow1, Shift | AltGr), nullptr);
    EXPECT_TRUE(s_walk->has_compose_key);
}

TEST_F(WalkPerSetTest, ReportsWhatTheKeysOwnModifierHides)
{
    // Where a key stays AltGr to release it, its level there is lost, and
    // said so: one line per keysym, at the first set it shows.
    struct Case {
        uint16_t key;
        xkb_keysym_t keysym;
        const char *place;
    };
    const Case cases[] = {
        {KeyLatch, XKB_KEY_apostrophe, "altgr"},
        {KeyLatchTwice, XKB_KEY_f, "altgr"},
        {KeyLatchTwice, XKB_KEY_F, "shift+altgr"},
    };
    for (const Case &c : cases) {
        const xkb2zmap::Loss *l = loss(c.key, c.keysym);
        ASSERT_NE(l, nullptr) << c.key << " " << c.place;
        EXPECT_EQ(l->kind, xkb2zmap::Loss::OwnModifier);
        EXPECT_EQ(l->place, c.place);
        EXPECT_TRUE(l->listed);
    }
    // The quotation mark is typed with Shift: not lost on Shift+AltGr.
    for (const auto &l : s_walk->losses)
        EXPECT_NE(l.keysym, xkb_keysym_t(XKB_KEY_quotedbl)) << l.place;
}

TEST_F(WalkPerSetTest, ALostCharacterIsListedOnAKeyThatTypesNothingElse)
{
    // A keypad key types nothing of its own, but the arrow of its second
    // group is a character: its loss is a warning line, not only counted.
    const xkb2zmap::Loss *l = loss(KeyKp2, XKB_KEY_downarrow);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind, xkb2zmap::Loss::OutOfReach);
    EXPECT_EQ(l->place, "group 2 level 1");
    EXPECT_TRUE(l->listed);
}

TEST_F(WalkPerSetTest, KeypadKeysymsStartSequencesForWhatOnlyTheyType)
{
    // The digit one and the decimal point come only from keypad keysyms;
    // plus has a key of its own, so KP_Add is not needed.
    EXPECT_EQ(typed(XKB_KEY_KP_1), '1');
    EXPECT_EQ(typed(XKB_KEY_KP_Decimal), '.');
    EXPECT_EQ(typed(XKB_KEY_plus), '+');
    EXPECT_EQ(typed(XKB_KEY_KP_Add), -1);
    EXPECT_EQ(typed(XKB_KEY_quotedbl), '"');
}

} // namespace
