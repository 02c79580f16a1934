// SPDX-License-Identifier: MIT
// Registry pairs typing key-event scripts through xkb2zmap's zmap and
// through libxkbcommon (support/typing_comparison.h): a subset of the pairs
// here, every pair in bench/typing_comparison. And the comparison itself
// finds a fault planted in a zmap, by its cause.
#include <gtest/gtest.h>

#include "support/typing_comparison.h"
#include "support/xkb_support.h"
#include "xkbdata.h"

using namespace ZKeyboardMap;
using testsupport::TypingComparison;

namespace {

// Every twentieth pair of the registry, and the pairs whose typing an
// earlier change was about: dead keys beyond the console's six, Compose
// rules by language, letter flags, a Compose key (mao).
const std::vector<std::pair<std::string, std::string>> &chosenPairs()
{
    static const std::vector<std::pair<std::string, std::string>> pairs = {
        {"de", ""},      {"fr", "afnor"}, {"fr", "bepo"}, {"gr", ""},       {"cz", ""},
        {"fi", "classic"}, {"fr", "dvorak"}, {"us", "intl"}, {"mao", ""}, {"pl", "dvp"},
    };
    return pairs;
}

} // namespace

TEST(XkbTyping, RegistryPairsTypeWhatLibxkbcommonTypesOrDifferOnlyWhereNoZmapCan)
{
    KEYCONV_NEED_XKB_DATA();
    const auto registry = xkb2zmap::Registry::load(xkb2zmap::systemXkbRoot(), false);
    ASSERT_TRUE(registry);
    testsupport::PairComparer comparer;
    ASSERT_TRUE(comparer.ready());

    std::vector<std::pair<std::string, std::string>> pairs = chosenPairs();
    const auto &layouts = registry->layouts();
    for (std::size_t i = 0; i < layouts.size(); i += 20)
        pairs.emplace_back(layouts[i].name, layouts[i].variant);

    TypingComparison all;
    for (const auto &[layout, variant] : pairs) {
        const std::string name = xkb2zmap::layoutDisplayName(layout, variant);
        std::string why;
        const auto c = comparer.compare(layout, variant, why);
        ASSERT_TRUE(c) << name << ": " << why;
        EXPECT_GE(c->acceptable(), 99.0) << name << "\n" << c->table(true);
        all.add(*c);
    }
    const std::string table = all.table(true);
    EXPECT_GE(all.acceptable(), 99.9) << table;
    for (int part = 0; part < TypingComparison::Parts; ++part)
        EXPECT_GT(all.parts[part].scripts, 100) << TypingComparison::part_names[part] << "\n" << table;
    std::printf("%s", table.c_str());
}

// A zmap with one fault planted: the comparison finds it, under the cause
// that fits it, where the zmap as made has none of that cause.
TEST(XkbTyping, APlantedFaultIsFoundByItsCause)
{
    KEYCONV_NEED_XKB_DATA();
    testsupport::PairComparer comparer;
    ASSERT_TRUE(comparer.ready());
    std::string why;
    const auto made = comparer.convert("de", "", why);
    ASSERT_TRUE(made) << why;
    const auto before = comparer.compareWith("de", "", *made, why);
    ASSERT_TRUE(before) << why;

    struct Case {
        const char *fault;
        TypingComparison::Cause cause;
        void (*plant)(Zmap &);
    };
    const Case cases[] = {
        {"key 30 (a) without its letter flag", TypingComparison::CapsFlag,
         [](Zmap &z) {
             for (Mapping &m : z.keymap)
                 if (m.keycode == 30 && m.modifiers == 0)
                     m.flags &= ~IsLetter;
         }},
        {"the rule ^ a gives another character", TypingComparison::ComposeResult,
         [](Zmap &z) {
             for (Composing &c : z.keycompose)
                 if (c.first == '^' && c.second == 'a')
                     c.result = 0x00e0;
         }},
        {"key 16 types x", TypingComparison::OtherCharacter,
         [](Zmap &z) {
             for (Mapping &m : z.keymap)
                 if (m.keycode == 16 && m.modifiers == 0)
                     m.unicode = 'x';
         }},
        {"key 17 has no plain record", TypingComparison::NoRecord,
         [](Zmap &z) {
             std::erase_if(z.keymap, [](const Mapping &m) { return m.keycode == 17 && m.modifiers == 0; });
         }},
        {"the left Shift key sets AltGr too", TypingComparison::ModifierState,
         [](Zmap &z) {
             for (Mapping &m : z.keymap)
                 if (m.keycode == 42 && (m.flags & IsModifier))
                     m.special |= ModAltGr;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        Zmap z = *made;
        c.plant(z);
        const auto after = comparer.compareWith("de", "", z, why);
        ASSERT_TRUE(after) << why;
        EXPECT_EQ(before->total().causes[c.cause], 0) << before->table(true);
        EXPECT_GT(after->total().causes[c.cause], 0) << after->table(true);
        EXPECT_LT(after->acceptable(), before->acceptable());
    }
}
