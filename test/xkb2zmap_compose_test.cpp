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
    EXPECT_EQ(text(result.rules), "0027+0061=00e1 0027+0065=00e9 02c7+0065=011b 0031+0061=00aa ");
    // Left out: dead_grave a (longer), the result above U+FFFF, the result
    // of two characters, and Compose 1 q (longer). KP_7 starts nothing.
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
    EXPECT_EQ(text(result.rules), "0027+0061=00e1 0027+0065=00e9 02c7+0065=011b ");
    EXPECT_TRUE(result.conflicts.empty());
    EXPECT_EQ(result.left_out, 3);
}

TEST_F(ComposeTest, NoTableNoRules)
{
    const auto result = xkb2zmap::composeRules(nullptr, m_walk);
    EXPECT_TRUE(result.rules.empty());
    EXPECT_EQ(result.left_out, 0);
}

} // namespace
