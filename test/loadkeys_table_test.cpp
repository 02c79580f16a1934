// SPDX-License-Identifier: MIT
// The measure that holds kmap2zmap to loadkeys: reading the C source of
// `loadkeys --unicode --mktable` (both forms of its accent table), the
// characters its key actions type, and the comparison with a zmap; and
// loadkeys run on the same files as kmap2zmap, whatever the machine holds.
#include <gtest/gtest.h>

#include "support/console_reader.h"
#include "support/loadkeys_table.h"

namespace {

const char *const Mktable = R"(unsigned short plain_map[NR_KEYS] = {
	0xf200,	0xf01b,	0xfb61,	0x0105,	0xf310,	0xf30e,	0xf401,	0xf020,
};

static unsigned short shift_map[NR_KEYS] = {
	0xf200,	0xf200,	0xfb41,	0x0104,	0xf311,	0xf200,	0xf200,	0xf07f,
};

unsigned short *key_maps[MAX_NR_KEYMAPS] = {
	plain_map, 0, 0, 0,
	0, 0, 0, 0,
	shift_map,	0
};

struct kbdiacr accent_table[MAX_DIACR] = {
	{'\'', 'a', '\341'},	{'}', ',', 0x00e9},
	{'\\', 'A', 0x0105},
};
)";

TEST(LoadkeysTable, ReadsMapsAndAccents)
{
    const auto table = loadkeys::parseMktable(Mktable);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->maps.size(), 2u);
    EXPECT_EQ(table->maps.at(0).size(), 8u);
    EXPECT_EQ(table->maps.at(8)[3], 0x0104); // the ninth map is shift_map
    ASSERT_EQ(table->accents.size(), 3u);
    EXPECT_EQ(table->accents[0].diacritic, '\'');
    EXPECT_EQ(table->accents[0].result, 0341u);
    EXPECT_EQ(table->accents[1].diacritic, '}');
    EXPECT_EQ(table->accents[1].base, ',');
    EXPECT_EQ(table->accents[1].result, 0xe9u);
    EXPECT_EQ(table->accents[2].diacritic, '\\');
    EXPECT_FALSE(loadkeys::parseMktable("not a table"));
}

TEST(LoadkeysTable, CharactersOfKeyActions)
{
    const struct {
        uint16_t action;
        std::optional<uint32_t> typed;
    } cases[] = {
        {0x0105, 0x105},  {0xf061, 'a'},      {0xfb41, 'A'},       {0xf0e9, 0xe9},
        {0xf300, '0'},    {0xf30d, '/'},      {0xf30f, ','},       {0xf310, '.'},
        {0xf311, 0xb1},   {0xf312, '('},      {0xf313, ')'},       {0xf314, std::nullopt},
        {0xf30e, std::nullopt}, {0xf01b, std::nullopt}, {0xf07f, std::nullopt},
        {0x0085, std::nullopt}, {0xf200, std::nullopt}, {0xf401, std::nullopt}, {0xf861, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(loadkeys::typedCharacter(c.action), c.typed) << std::hex << c.action;
}

TEST(LoadkeysTable, ComparesWithAZmap)
{
    const auto table = loadkeys::parseMktable(Mktable);
    ASSERT_TRUE(table);
    ZKeyboardMap::Zmap z;
    z.keymap = {{2, 'a', 0x41, 0, 0, 0}, {3, 0x105, 0x01ffffff, 0, 0, 0}, {4, '.', 0x2000002e, 0, 0, 0},
                {7, ' ', 0x20, 0, 0, 0}, {2, 'A', 0x41, 8, 0, 0}, {4, '.', 0x2000002e, 8, 0, 0},
                {6, 0xb4, 0x01001251, 0, ZKeyboardMap::IsDead, 0}};
    z.keycompose = {{'\'', 'a', 0xe1}};
    const loadkeys::Comparison c = loadkeys::compare(*table, z);
    // Plain: a, ą, keypad period, dead acute and space; the ninth map: A, Ą, ±.
    EXPECT_EQ(c.cells, 8);
    EXPECT_EQ(c.kept, 6);
    ASSERT_EQ(c.misses.size(), 2u);
    EXPECT_EQ(c.misses[0].keycode, 3);
    EXPECT_EQ(c.misses[0].set, 8);
    EXPECT_EQ(c.misses[0].got, std::nullopt);
    EXPECT_EQ(c.misses[1].keycode, 4);
    EXPECT_EQ(c.misses[1].wanted, 0xb1u);
    EXPECT_EQ(c.misses[1].got, uint16_t('.'));
    EXPECT_EQ(c.accents, 3);
    EXPECT_EQ(c.accents_kept, 1);
    // A dead key is kept only as a dead key.
    z.keymap.back().flags = 0;
    const loadkeys::Comparison plain = loadkeys::compare(*table, z);
    EXPECT_EQ(plain.kept, 5);
    ASSERT_EQ(plain.misses.size(), 3u);
    EXPECT_TRUE(plain.misses[0].dead);
    EXPECT_EQ(plain.misses[0].wanted, 0xf401u);
}

// loadkeys searches for includes beyond kmap2zmap's directories (near the
// working directory, two levels up from the keymap, the installed keymaps
// under /usr/share); held to the directories kmap2zmap searches, it finds
// none of them. Here an include lies only two levels up, as an installed
// one lies outside the tree: loadkeys must not find it.
TEST(LoadkeysTable, LoadkeysSearchesOnlyWhereKmap2zmapSearches)
{
    LOADKEYS_OR_SKIP(loadkeys);
    testsupport::TempDir tmp;
    tmp.write("tree/include/beside.inc", "keycode 31 = s\n");
    tmp.write("include/outside.inc", "keycode 32 = d\n");
    const std::string keymap =
        tmp.write("tree/main/main.kmap", "keymaps 0\ninclude \"beside\"\nkeycode 30 = a\n");
    const auto table = consoletest::loadkeysTable(*loadkeys, keymap);
    ASSERT_TRUE(table) << "its include lies where kmap2zmap finds it";
    EXPECT_EQ(table->maps.at(0).at(31), 0xfb73) << std::hex << table->maps.at(0).at(31);
    tmp.write("tree/main/main.kmap", "keymaps 0\ninclude \"outside\"\nkeycode 30 = a\n");
    EXPECT_FALSE(consoletest::loadkeysTable(*loadkeys, keymap))
        << "loadkeys read an include kmap2zmap does not see";
}

} // namespace
