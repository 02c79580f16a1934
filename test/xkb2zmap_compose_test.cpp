// SPDX-License-Identifier: MIT
// Compose rules from a Compose table and the fixture keymap: dead key + key
// and Compose key + two keys, what does not fit counted, and the dead key
// winning a pair that the Compose key gives differently.
#include <gtest/gtest.h>

#include <string_view>

#include "compose.h"
#include "support/xkb_support.h"

using ZKeyboardMap::Composing;

namespace {

constexpr std::string_view ComposeText = R"(
<dead_acute> <e> : "é"
<dead_acute> <a> : "á"
<dead_caron> <e> : "ě"
<dead_grave> <a> <a> : "x"
<dead_acute> <q> : "𝐪"
<dead_acute> <w> : "ab"
<dead_acute> <KP_7> : "7"
<Multi_key> <apostrophe> <e> : "ë"
<Multi_key> <apostrophe> <a> : "á"
<Multi_key> <1> <a> : "ª"
<Multi_key> <1> <q> <q> : "y"
<Multi_key> <x> <x> : "z"
)";

class ComposeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fixture = testsupport::loadFixture("small.xkb");
        ASSERT_TRUE(m_fixture->keymap);
        m_table = xkb2zmap::loadComposeTable(m_fixture->context.get(), ComposeText, "C");
        ASSERT_TRUE(m_table);
        m_walk = xkb2zmap::walkKeymap(m_fixture->keymap.get());
    }

    std::unique_ptr<testsupport::FixtureKeymap> m_fixture;
    xkb2zmap::ComposeTablePtr m_table;
    xkb2zmap::WalkResult m_walk;
};

std::string text(const std::vector<Composing> &rules)
{
    std::string out;
    char buf[32];
    for (const Composing &c : rules) {
        std::snprintf(buf, sizeof buf, "%04x+%04x=%04x ", unsigned(c.first), unsigned(c.second),
                      unsigned(c.result));
        out += buf;
    }
    return out;
}

TEST_F(ComposeTest, KeepsTwoCharacterRulesTheLayoutReaches)
{
    const auto result = xkb2zmap::composeRules(m_table.get(), m_walk);
    // Dead-key rules first (the dead key stands as its character), then the
    // Compose-key rules, each in the order of their characters. The
    // Compose key's rule for ' + a equals the dead key's and is written once.
    // The keypad's 7 is the only 7 of the layout, so KP_7 continues one.
    EXPECT_EQ(text(result.rules),
              "0027+0037=0037 0027+0061=00e1 0027+0065=00e9 02c7+0065=011b 0031+0061=00aa ");
    // Left out: dead_grave a (longer), the result above U+FFFF, the result
    // of two characters, and Compose 1 q (longer).
    EXPECT_EQ(result.left_out, 4);
    ASSERT_EQ(result.conflicts.size(), 1u);
    EXPECT_EQ(result.conflicts[0].first, 0x27);
    EXPECT_EQ(result.conflicts[0].second, 'e');
    EXPECT_EQ(result.conflicts[0].dead_result, 0xe9);
    EXPECT_EQ(result.conflicts[0].compose_result, 0xeb);
}

TEST_F(ComposeTest, NoComposeKeyNoComposeKeyRules)
{
    m_walk.has_compose_key = false;
    const auto result = xkb2zmap::composeRules(m_table.get(), m_walk);
    EXPECT_EQ(text(result.rules), "0027+0037=0037 0027+0061=00e1 0027+0065=00e9 02c7+0065=011b ");
    EXPECT_TRUE(result.conflicts.empty());
    EXPECT_EQ(result.left_out, 3);
}

TEST_F(ComposeTest, StopsAtItsBudgetOfSequencesAndSaysSo)
{
    const auto full = xkb2zmap::composeRules(m_table.get(), m_walk);
    EXPECT_FALSE(full.stopped);
    EXPECT_FALSE(xkb2zmap::composeRules(m_table.get(), m_walk, full.asked).stopped);
    // A budget for the dead keys' sequences only: their rules, none of the
    // Compose key, so no conflict either.
    const std::size_t dead = m_walk.dead_keys.size() * m_walk.typed.size();
    const auto cut = xkb2zmap::composeRules(m_table.get(), m_walk, dead);
    EXPECT_TRUE(cut.stopped);
    EXPECT_EQ(cut.asked, dead);
    EXPECT_EQ(text(cut.rules), "0027+0037=0037 0027+0061=00e1 0027+0065=00e9 02c7+0065=011b ");
    EXPECT_TRUE(cut.conflicts.empty());
}

TEST_F(ComposeTest, NoTableNoRules)
{
    const auto result = xkb2zmap::composeRules(nullptr, m_walk);
    EXPECT_TRUE(result.rules.empty());
    EXPECT_EQ(result.left_out, 0);
}

} // namespace

namespace {

// Rules on per-set.xkb: the Compose key is Shift with the AltGr key, the
// digit one, the decimal point and the equals sign come only from keypad
// keysyms.
TEST(ComposePerSet, RulesReachedThroughKeypadKeysymsAndAComposeKeyOnAShiftLevel)
{
    const auto fixture = testsupport::loadFixture("per-set.xkb");
    ASSERT_TRUE(fixture->keymap);
    const auto table = xkb2zmap::loadComposeTable(fixture->context.get(), R"(
<dead_circumflex> <KP_1> : "¹"
<dead_circumflex> <KP_Equal> : "⁼"
<dead_circumflex> <plus> : "⁺"
<dead_circumflex> <KP_Add> : "x"
<Multi_key> <quotedbl> <comma> : "„"
<Multi_key> <KP_Decimal> <KP_1> : "y"
)", "C");
    ASSERT_TRUE(table);
    const auto result = xkb2zmap::composeRules(table.get(), xkb2zmap::walkKeymap(fixture->keymap.get()));
    // KP_Add is not asked: plus has a key of its own, and its rule stays.
    EXPECT_EQ(text(result.rules), "005e+002b=207a 005e+0031=00b9 005e+003d=207c 0022+002c=201e 002e+0031=0079 ");
    EXPECT_TRUE(result.conflicts.empty());
    EXPECT_EQ(result.left_out, 0);
}

} // namespace
