// SPDX-License-Identifier: MIT
// kmap2zmap's vocabulary: keyconv's names keep keyconv's records; numbers,
// U+ forms, the console's own names and libxkbcommon's keysym names give
// the character they stand for (beyond Latin-1 with no Zv key code, as
// xkb2zmap gives it); the console's actions without a Zv key, dead keys
// without one and characters above U+FFFF are told apart from unknown names.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include "consolenames.h"
#include "keyboardmap.h"
#include "model/format.h"
#include "platform/textdecoder.h"
#include "symbols.h"
#include "symbols/symbollist.h"

using keyconv::ResolvedSymbol;
using keyconv::SymbolProblem;
using namespace ZKeyboardMap;

namespace {

constexpr uint32_t NoKey = keyconv::format::NoKey;
constexpr uint16_t NoCharacter = keyconv::format::NoCharacter;

ResolvedSymbol resolve(std::string_view symbol, std::string_view charset = {})
{
    static const kmap2zmap::ConsoleSymbols symbols;
    keyconv::TextDecoder decoder;
    if (!charset.empty()) {
        EXPECT_TRUE(decoder.setCharset(charset));
    }
    return symbols.resolve(symbol, decoder);
}

TEST(ConsoleSymbols, KeyconvNamesKeepKeyconvsRecords)
{
    // Every name keyconv accepts, and its forms with a value.
    std::vector<std::string> names;
    for (const auto &s : keyconv::symbols::acceptedSymbols())
        names.push_back(s.name);
    for (const char *form : {"U+00e9", "u+20AC", "+a", "Control_Alt_Delete", "Meta_agrave"})
        names.emplace_back(form);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const ResolvedSymbol want = keyconv::resolveSymbol(name);
        const ResolvedSymbol got = resolve(name);
        EXPECT_EQ(got.resolved, want.resolved);
        EXPECT_EQ(got.unicode, want.unicode);
        EXPECT_EQ(got.zvcode, want.zvcode);
        EXPECT_EQ(got.flags, want.flags);
        EXPECT_EQ(got.special, want.special);
    }
}

TEST(ConsoleSymbols, CharactersBeyondKeyconvsTable)
{
    const struct {
        const char *symbol;
        const char *charset;
        uint16_t unicode;
        uint32_t zvcode;
        uint8_t flags;
    } cases[] = {
        // libxkbcommon's names; beyond Latin-1 the character has no key code.
        {"aogonek", "", 0x105, NoKey, 0},
        {"+aogonek", "", 0x105, NoKey, IsLetter},
        {"Cyrillic_zhe", "", 0x436, NoKey, 0},
        {"Greek_alpha", "", 0x3b1, NoKey, 0},
        {"EuroSign", "", 0x20ac, NoKey, 0},
        // The console's own names.
        {"euro", "", 0x20ac, NoKey, 0},
        {"alef", "", 0x5d0, NoKey, 0},
        {"thai_kokai", "", 0xe01, NoKey, 0},
        {"dotlessi", "", 0x131, NoKey, 0},
        {"cyrillic_small_letter_a", "", 0x430, NoKey, 0},
        {"kappa", "", 0x3ba, NoKey, 0}, // Greek here; libxkbcommon's kappa is the kra
        {"doubleunderscore", "", 0x2017, NoKey, 0},
        // U+ with any number of digits.
        {"U+105", "", 0x105, NoKey, 0},
        {"U+0000e9", "", 0xe9, 0xe9, 0},
        // Numbers: a byte of the character set in force.
        {"0xe8", "", 0xe8, 0xe8, 0},
        {"0350", "", 0xe8, 0xe8, 0},
        {"232", "", 0xe8, 0xe8, 0},
        {"0x61", "", 'a', 0x41, 0},
        {"0xb1", "iso-8859-2", 0x105, NoKey, 0},
        {"0xa4", "iso-8859-15", 0x20ac, NoKey, 0},
        {"+0xb1", "iso-8859-2", 0x105, NoKey, IsLetter},
        // Above 0xff an action code: 0x0b00 + byte a letter, 0x0d00 + byte
        // the dead key of that accent (typing that very character).
        {"0x0b61", "", 'a', 0x41, IsLetter},
        {"0x0da8", "", 0xa8, 0x01001257, IsDead},
        {"0x0db4", "", 0xb4, 0x01001251, IsDead},
        {"0x0301", "", '1', 0x20000031, 0},
        {"0x0114", "", NoCharacter, 0x01000010, 0},
        {"0x0861", "", 'a', 0x08000041, 0},
        {"27", "", NoCharacter, 0x01000000, 0}, // Escape
        // The keypad's parentheses, which the console has no names for.
        {"0x0312", "", '(', 0x20000028, 0},
        {"786", "", '(', 0x20000028, 0},
        {"0x0313", "", ')', 0x20000029, 0},
        // From 0x1000 on, a number is a character with 0xf000 flipped, as
        // the console's loader stores characters: 0xf000 plus a code up
        // to U+0FFF, and the private-use area below it.
        {"0xf312", "", 0x0312, NoKey, 0},
        {"0xf0e9", "iso-8859-2", 0xe9, 0xe9, 0}, // the character, not the byte
        {"0xf061", "", 'a', 0x41, 0},
        {"0xffff", "", 0x0fff, NoKey, 0},
        {"0x1234", "", 0xe234, NoKey, 0},
        {"4660", "", 0xe234, NoKey, 0},
        {"0x1000", "", 0xe000, NoKey, 0},
        // Dead keys of the console that keyconv's table reads as another accent.
        {"dead_kcaron", "", 0x2c7, 0x0100125a, IsDead},
        {"dead_kogonek", "", 0x2db, 0x0100125c, IsDead},
        {"dead_abovering", "", 0x2da, 0x01001258, IsDead},
        // Keys without a character take xkb2zmap's console key.
        {"KP_Equal", "", '=', 0x2000003d, 0},
        {"XF86Switch_VT_3", "", NoCharacter, keyconv::format::EscapeKey, IsSystem},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " " + c.charset);
        const ResolvedSymbol r = resolve(c.symbol, c.charset);
        ASSERT_TRUE(r.resolved);
        EXPECT_EQ(r.unicode, c.unicode);
        EXPECT_EQ(r.zvcode, c.zvcode);
        EXPECT_EQ(r.flags, c.flags);
    }
    // Leading zeros of any length are still one number, in U+ and in the
    // number forms; beyond the last character there is none.
    const std::string zeros(100000, '0');
    const struct {
        std::string symbol;
        bool resolved;
        uint16_t unicode;
    } long_forms[] = {
        {"U+" + zeros + "e9", true, 0xe9},
        {"u+" + zeros.substr(0, 63) + "105", true, 0x105},
        {"0x" + zeros + "e8", true, 0xe8},
        {zeros + "350", true, 0xe8},
        {"U+" + zeros + "110000", false, 0},
        {"U+" + zeros + "x", false, 0},
    };
    for (const auto &c : long_forms) {
        SCOPED_TRACE(c.symbol.substr(0, 8) + "... " + std::to_string(c.symbol.size()) + " bytes");
        const ResolvedSymbol r = resolve(c.symbol);
        EXPECT_EQ(r.resolved, c.resolved);
        if (c.resolved) {
            EXPECT_EQ(r.unicode, c.unicode);
        }
    }
}

TEST(ConsoleSymbols, WhatGivesNoRecordSaysWhy)
{
    const struct {
        const char *symbol;
        SymbolProblem problem;
        uint32_t character;
    } cases[] = {
        // What only the console does with them.
        {"Hex_0", SymbolProblem::ConsoleOnly, 0},
        {"Ascii_9", SymbolProblem::ConsoleOnly, 0},
        {"Show_Memory", SymbolProblem::ConsoleOnly, 0},
        {"Scroll_Backward", SymbolProblem::ConsoleOnly, 0},
        {"Last_Console", SymbolProblem::ConsoleOnly, 0},
        {"Break", SymbolProblem::ConsoleOnly, 0},
        {"SAK", SymbolProblem::ConsoleOnly, 0},
        {"F36", SymbolProblem::ConsoleOnly, 0},
        {"F246", SymbolProblem::ConsoleOnly, 0},
        {"Macro", SymbolProblem::ConsoleOnly, 0},
        {"0x012d", SymbolProblem::ConsoleOnly, 0}, // F36 by number
        // What a handler could have used.
        {"AltGr_Lock", SymbolProblem::NoZvKey, 0},
        {"Shift_Lock", SymbolProblem::NoZvKey, 0},
        {"SShift", SymbolProblem::NoZvKey, 0},
        {"Brl_dot8", SymbolProblem::NoZvKey, 0},
        {"Linefeed", SymbolProblem::NoZvKey, 0},
        {"Control_j", SymbolProblem::NoZvKey, 0},
        {"Spawn_Console", SymbolProblem::ConsoleOnly, 0},
        {"0x0212", SymbolProblem::ConsoleOnly, 0}, // KeyboardSignal
        {"0x9a", SymbolProblem::NoZvKey, 0},   // a C1 control character
        {"dead_greek", SymbolProblem::DeadKeyWithoutZvKey, 0},
        {"dead_stroke", SymbolProblem::DeadKeyWithoutZvKey, 0},
        {"U+1F600", SymbolProblem::AboveBmp, 0x1f600},
        {"U+10FFFF", SymbolProblem::AboveBmp, 0x10ffff},
        {"nosuchname", SymbolProblem::None, 0},
        {"F247", SymbolProblem::None, 0},
        {"Console_0", SymbolProblem::None, 0},
        {"U+110000", SymbolProblem::None, 0},
        {"0x10000", SymbolProblem::AboveBmp, 0x1f000},
        {"0x7fffffff", SymbolProblem::AboveBmp, 0x7fff0fff},
        {"0x80000000", SymbolProblem::None, 0},
        {"0x0ff0", SymbolProblem::None, 0},
        {"0x0314", SymbolProblem::None, 0},
        {"+", SymbolProblem::None, 0},
        {"0x", SymbolProblem::None, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.symbol);
        const ResolvedSymbol r = resolve(c.symbol);
        EXPECT_FALSE(r.resolved);
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_EQ(r.character, c.character);
    }
}

// Every row of the console's names leads to a keysym of libxkbcommon with a
// character, a dead key, or nothing that is a typo.
TEST(ConsoleSymbols, EveryConsoleNameResolves)
{
    for (std::size_t i = 0; i < kmap2zmap::console_names_size; ++i) {
        const auto &row = kmap2zmap::console_names[i];
        SCOPED_TRACE(std::string(row.name));
        const std::string keysym(row.keysym);
        EXPECT_NE(xkb_keysym_from_name(keysym.c_str(), XKB_KEYSYM_NO_FLAGS), XKB_KEY_NoSymbol);
        EXPECT_TRUE(resolve(row.name).resolved);
        EXPECT_EQ(kmap2zmap::consoleNameKeysym(row.name), row.keysym);
        // No row is shadowed by keyconv's table.
        EXPECT_FALSE(keyconv::resolveSymbol(row.name).resolved);
    }
}

// Names that are no row, around the rows in the order of names.
TEST(ConsoleSymbols, OnlyTheRowsAreConsoleNames)
{
    for (const std::string_view name : {"", "A", "Alph", "Alphaa", "alphaz", "zzzz", "dead_k", "~"})
        EXPECT_EQ(kmap2zmap::consoleNameKeysym(name), std::nullopt) << name;
}

// The console's action names and codes agree both ways.
TEST(ConsoleSymbols, ActionNamesAndCodesAgree)
{
    int named = 0;
    for (unsigned code = 0x100; code <= 0xffff; ++code) {
        const std::string name = kmap2zmap::actionName(static_cast<uint16_t>(code));
        if (name.empty())
            continue;
        ++named;
        SCOPED_TRACE(name);
        EXPECT_EQ(kmap2zmap::actionCode(name), code);
    }
    // F1..F246 and the ten named function keys, 20 specials, 18 keypad keys,
    // 27 dead keys, 63 consoles, 4 cursor keys, 9 shifts, Meta of the 224
    // named Latin-1 bytes, 26 ASCII, 9 locks, 9 sticky shifts, 11 braille.
    EXPECT_EQ(named, 256 + 20 + 18 + 27 + 63 + 4 + 9 + 224 + 26 + 9 + 9 + 11);
    EXPECT_EQ(kmap2zmap::actionCode("Uncaps_Shift"), 0x0708);
    EXPECT_EQ(kmap2zmap::actionCode("AltLLock"), 0x0a03);
    EXPECT_EQ(kmap2zmap::actionCode("Meta_Control_a"), 0x0801);
    EXPECT_EQ(kmap2zmap::actionCode("F0"), std::nullopt);
    EXPECT_EQ(kmap2zmap::actionCode("F01"), std::nullopt);
    EXPECT_EQ(kmap2zmap::actionCode("Console_64"), std::nullopt);
    EXPECT_EQ(kmap2zmap::actionCode("Hex_G"), std::nullopt);
}

} // namespace

// kmap2zmap's Zv(...) form gives a record's values as they are, and only
// values a valid zmap holds.
TEST(ConsoleSymbols, ZvFormGivesTheRecordsValues)
{
    const struct {
        const char *symbol;
        uint16_t unicode;
        uint32_t zvcode;
        uint8_t flags;
        uint16_t special;
    } valid[] = {
        {"Zv(0x21000010,U+FFFF)", NoCharacter, 0x21000010, 0, 0},        // the keypad's Home
        {"Zv(0x0100125c,U+02DB,0x01)", 0x02db, 0x0100125c, IsDead, 0}, // dead ogonek
        {"Zv(0x01ffffff,U+0000)", 0x0000, NoKey, 0, 0},
        {"Zv(0x10000041,u+61,2)", 0x0061, 0x10000041, IsLetter, 0},     // the Meta bit
        {"Zv(0x01000000,U+FFFF,0x08,0x0112)", NoCharacter, 0x01000000, IsSystem, 0x0112},
        {"Zv(0x01000020,U+FFFF,4,0x02)", NoCharacter, 0x01000020, IsModifier, 0x02},
    };
    for (const auto &v : valid) {
        SCOPED_TRACE(v.symbol);
        const ResolvedSymbol r = resolve(v.symbol);
        ASSERT_TRUE(r.resolved);
        EXPECT_EQ(r.unicode, v.unicode);
        EXPECT_EQ(r.zvcode, v.zvcode);
        EXPECT_EQ(r.flags, v.flags);
        EXPECT_EQ(r.special, v.special);
    }
    for (const char *symbol : {
             "Zv(0x01ffffff,U+FFFF)",       // neither key nor character
             "Zv(0x40000041,U+0041)",       // an unknown bit
             "Zv(0x00000010,U+0041)",       // no key: below Latin-1
             "Zv(0x00000041,U+0041,0x40)",  // an unknown flag
             "Zv(0x00000041,U+0041,0,1)",   // a special value without its flag
             "Zv(0x01000000,U+FFFF,0x08,0x0005)", // no system code
             "Zv(0x01000000,U+FFFF,0x0c,0x0112)", // modifier and system key
             "Zv(0x00000041,U+10000)", "Zv(0x00000041)", "Zv(0x41,U+0041,0,0,0)", "Zv(,U+0041)",
             "Zv(0x00000041,U+0041", "zv(0x00000041,U+0041)",
         }) {
        SCOPED_TRACE(symbol);
        EXPECT_FALSE(resolve(symbol).resolved);
    }
}
