// SPDX-License-Identifier: MIT
// The wording of the warning lines and of the summary, which the man page
// quotes and scripts may read.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "warnings.h"

using namespace xkb2zmap;

namespace {

// Each line gives the layout, the key code with its key name in angle brackets, the place of the
// loss and the keysym by name, then the reason, and always ends with "left out".
TEST(XkbWarnings, LineForEachKindOfLoss)
{
    const Loss above{Loss::AboveBmp, 17, "AD02", "shift+altgr", 0x0101d401, true};
    // A keysym above U+FFFF is named by its U-form, with the code point given again as U+1D401.
    EXPECT_EQ(lossWarning("small", above),
              "Warning: layout 'small', key 17 <AD02>, shift+altgr: keysym 'U0001D401' types "
              "U+1D401, above U+FFFF; left out");
    const Loss level{Loss::OutOfReach, 30, "AC01", "level 5", XKB_KEY_udiaeresis, true};
    EXPECT_EQ(lossWarning("de(neo)", level),
              "Warning: layout 'de(neo)', key 30 <AC01>, level 5: keysym 'udiaeresis' is on a "
              "level that no modifier set reaches; left out");
    const Loss none{Loss::NoEquivalent, 86, "LSGT", "shift+altgr", XKB_KEY_dead_belowmacron, true};
    EXPECT_EQ(lossWarning("de", none),
              "Warning: layout 'de', key 86 <LSGT>, shift+altgr: keysym 'dead_belowmacron' has no "
              "Zv key code and no character; left out");
}

TEST(XkbWarnings, ComposeConflictAndLibraryMessage)
{
    // The four values read as the two keys of the sequence, the dead key's result, then the
    // Compose key's result; the wording keeps the dead key's rule.
    EXPECT_EQ(conflictWarning("us", {0x27, 0x65, 0xe9, 0x2019}),
              "Warning: layout 'us', compose U+0027 U+0065: the dead key gives U+00E9, the "
              "Compose key U+2019; the dead key's rule is kept");
    EXPECT_EQ(libraryWarning("us(intl)", "some message"),
              "Warning: layout 'us(intl)': libxkbcommon: some message");
    // An empty variant gives the bare layout name; any other variant is added in parentheses.
    EXPECT_EQ(layoutDisplayName("us", ""), "us");
    EXPECT_EQ(layoutDisplayName("us", "intl"), "us(intl)");
}

TEST(XkbWarnings, ComposeLinesConflictsThenAStop)
{
    ComposeResult compose;
    // A default ComposeResult, with no conflicts and no stop, gives no lines.
    EXPECT_TRUE(composeWarnings("us", compose).empty());
    compose.conflicts.push_back({0x27, 0x65, 0xe9, 0x2019});
    compose.stopped = true;
    compose.asked = 100000;
    // Conflict lines come first and the stop line last; the stop line quotes the asked count.
    const std::vector<std::string> want = {
        conflictWarning("us", compose.conflicts[0]),
        "Warning: layout 'us', compose: stopped after 100000 sequences, the most that are asked;"
        " the rules beyond them are left out",
    };
    EXPECT_EQ(composeWarnings("us", compose), want);
}

// With no warnings and nothing in the third argument the summary is the empty string, so a caller
// can print it unconditionally.
TEST(XkbWarnings, SummaryHasOnlyTheLinesThatCount)
{
    // Nothing lost that a user could type: nothing to say.
    EXPECT_EQ(summary("us", 0, {}), "");
    EXPECT_EQ(summary("us", 2, {}),
              "\nConverting layout 'us' produced 2 warning(s).\n"
              "Your generated zmap might not be complete.\n");
    EXPECT_EQ(summary("us", 0, {3}),
              "\nLeft out 3 compose sequence(s) that a zmap cannot hold (longer than two keys, or "
              "not one character up to U+FFFF).\n");
    // When both parts are present, the warning count comes before the left-out compose count, each
    // paragraph on its own line.
    EXPECT_EQ(summary("us", 1, {1}),
              "\nConverting layout 'us' produced 1 warning(s).\n"
              "Your generated zmap might not be complete.\n"
              "Left out 1 compose sequence(s) that a zmap cannot hold (longer than two keys, or "
              "not one character up to U+FFFF).\n");
}

} // namespace
