// SPDX-License-Identifier: MIT
// Key symbol vocabulary and the resolver built on it: every table row is
// checked against the layout of the Zv key code space, and the resolver's
// symbols, modifier words and modifier masks against tables of cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "symbols/resolver.h"
#include "symbols/symboltables.h"

using namespace keyconv::symbols;
using namespace ZKeyboardMap;

namespace {

// Formats a value as "0x" followed by eight zero-padded hex digits, so codes compared as strings
// print in hex when a check fails. For example, 0x1b gives "0x0000001b".
std::string hex(uint32_t v)
{
    // Ten characters and the terminating NUL fit in sixteen bytes.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

// ---------------------------------------------------------------------------
// Tables

// The tables as ranges of their size constants, the only bound they export.
const std::span<const modifier_map_t> ModifierMap(modifier_map, modifier_map_size);
const std::span<const symbol_synonyms_t> Synonyms(symbol_synonyms, symbol_synonyms_size);
const std::span<const symbol_map_t> SymbolMap(symbol_map, symbol_map_size);
const std::span<const symbol_dead_unicode_t> DeadUnicode(symbol_dead_unicode,
                                                         symbol_dead_unicode_size);

// Checks every modifier table row, in order, against a fixed list. The list shows that altgr, alt
// and meta share the code bit 0x08000000. The left and right shift and control words map to the
// same code bits as plain shift and control.
TEST(SymbolTables, ModifierMapRows)
{
    struct Row {
        std::string_view symbol;
        uint8_t modifier;
        uint32_t zvmodifier;
    };
    // clang-format off
    const Row expected[] = {
        {"plain", 0x00, 0x00000000}, {"shift", 0x01, 0x02000000},  {"altgr", 0x02, 0x08000000},
        {"control", 0x04, 0x04000000}, {"alt", 0x08, 0x08000000},  {"meta", 0x08, 0x08000000},
        {"shiftl", 0x10, 0x02000000}, {"shiftr", 0x20, 0x02000000}, {"ctrll", 0x40, 0x04000000},
        {"ctrlr", 0x80, 0x04000000},
    };
    // clang-format on
    static_assert(std::size(expected) == modifier_map_size);
    // The static_assert above fails the build if the list and the table differ in length. That
    // makes reading `expected[i]` for every table index sound.
    for (std::size_t i = 0; i < modifier_map_size; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(modifier_map[i].symbol, expected[i].symbol);
        EXPECT_EQ(modifier_map[i].modifier, expected[i].modifier);
        EXPECT_EQ(modifier_map[i].zvmodifier, expected[i].zvmodifier);
    }
}

// Checks each synonym row's source and target names in table order. As with the modifier rows, the
// row count is enforced at compile time.
TEST(SymbolTables, SynonymRows)
{
    const std::pair<std::string_view, std::string_view> expected[] = {
        {"Control_h", "BackSpace"},
        {"Control_i", "Tab"},
        {"Control_j", "Linefeed"},
        {"Home", "Find"},
        {"End", "Select"},
        {"PageUp", "Prior"},
        {"PageDown", "Next"},
        {"multiplication", "multiply"},
        {"pound", "sterling"},
        {"pilcrow", "paragraph"},
        {"Oslash", "Ooblique"},
        {"Shift_L", "ShiftL"},
        {"Shift_R", "ShiftR"},
        {"Control_L", "CtrlL"},
        {"Control_R", "CtrlR"},
        {"AltL", "Alt"},
        {"AltR", "AltGr"},
        {"Alt_L", "Alt"},
        {"Alt_R", "AltGr"},
        {"AltGr_L", "Alt"},
        {"AltGr_R", "AltGr"},
        {"tilde", "asciitilde"},
        {"circumflex", "asciicircum"},
        {"dead_ogonek", "dead_cedilla"},
        {"dead_caron", "dead_circumflex"},
        {"dead_breve", "dead_tilde"},
        {"dead_doubleacute", "dead_tilde"},
        {"no-break_space", "nobreakspace"},
        {"paragraph_sign", "section"},
        {"soft_hyphen", "hyphen"},
        {"rightanglequote", "guillemotright"},
    };
    // Adding or removing a synonym row breaks compilation until this list is updated.
    static_assert(std::size(expected) == symbol_synonyms_size);
    for (std::size_t i = 0; i < symbol_synonyms_size; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(symbol_synonyms[i].from, expected[i].first);
        EXPECT_EQ(symbol_synonyms[i].to, expected[i].second);
    }
}

// Each row pairs a dead key code with the accent character it stands for. The character is stored
// as a 16-bit code unit.
TEST(SymbolTables, DeadUnicodeRows)
{
    const std::pair<uint32_t, uint16_t> expected[] = {
        {0x01001250, '`'}, {0x01001251, '\''}, {0x01001252, '^'},
        {0x01001253, '~'}, {0x01001257, '"'},  {0x0100125b, ','},
    };
    // Keeps the expected dead key list exactly as long as the table.
    static_assert(std::size(expected) == symbol_dead_unicode_size);
    for (std::size_t i = 0; i < symbol_dead_unicode_size; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(symbol_dead_unicode[i].dead, expected[i].first);
        EXPECT_EQ(symbol_dead_unicode[i].unicode, expected[i].second);
    }
}

// The expected name table, group by group. Codes are derived from the layout
// of the key code space wherever it has a rule (Latin-1 code points in order,
// function keys and keypad digits by number), so a transposed row shows up
// as a wrong code and not only as a wrong name.
std::vector<std::pair<std::string, uint32_t>> expectedSymbolMap()
{
    // Rows are appended in the table's own order: Latin-1, then F1..F35, then named keys, keypad
    // digits, and the rest. The row order is checked as well as the contents.
    std::vector<std::pair<std::string, uint32_t>> rows;

    // Latin-1: one name per code point, ASCII letters excepted; 0xb5 has two.
    // clang-format off
    const char *const latin1[] = {
        "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
        "apostrophe", "parenleft", "parenright", "asterisk", "plus", "comma", "minus",
        "period", "slash", "zero", "one", "two", "three", "four", "five", "six", "seven",
        "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at",
        "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave",
        "braceleft", "bar", "braceright", "asciitilde",
        "nobreakspace", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar",
        "section", "diaeresis", "copyright", "ordfeminine", "guillemotleft", "notsign",
        "hyphen", "registered", "macron", "degree", "plusminus", "twosuperior",
        "threesuperior", "acute", "micro", "mu", "paragraph", "periodcentered", "cedilla",
        "onesuperior", "masculine", "guillemotright", "onequarter", "onehalf",
        "threequarters", "questiondown", "Agrave", "Aacute", "Acircumflex", "Atilde",
        "Adiaeresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex",
        "Ediaeresis", "Igrave", "Iacute", "Icircumflex", "Idiaeresis", "ETH", "Ntilde",
        "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odiaeresis", "multiply", "Ooblique",
        "Ugrave", "Uacute", "Ucircumflex", "Udiaeresis", "Yacute", "THORN", "ssharp",
        "agrave", "aacute", "acircumflex", "atilde", "adiaeresis", "aring", "ae",
        "ccedilla", "egrave", "eacute", "ecircumflex", "ediaeresis", "igrave", "iacute",
        "icircumflex", "idiaeresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex",
        "otilde", "odiaeresis", "division", "oslash", "ugrave", "uacute", "ucircumflex",
        "udiaeresis", "yacute", "thorn", "ydiaeresis",
    };
    // clang-format on
    std::vector<uint32_t> codes;
    // Builds the code point list that the Latin-1 names are paired with, by walking 0x20..0xff
    // once.
    for (uint32_t c = 0x20; c <= 0xff; ++c) {
        // ASCII letters have no name row of their own; single letters are resolved without the
        // table (see the "a" and "Z" cases).
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // Keeps non-letters up to 0x7e and everything from 0xa0. Code points 0x7f..0x9f have no
        // names.
        if ((c <= 0x7e && !letter) || c >= 0xa0)
            codes.push_back(c);
        // 0xb5 is pushed a second time so that "micro" and "mu" both land on it.
        if (c == 0xb5)
            codes.push_back(c); // "micro" and "mu"
    }
    // 0x20..0x7e gives 95 codes; less the 52 letters that is 43. Adding 96 codes for 0xa0..0xff
    // and the second 0xb5 gives 43 + 96 + 1 = 140.
    EXPECT_EQ(codes.size(), 140u);
    EXPECT_EQ(std::size(latin1), codes.size());
    // Bounded by both sizes, so a length mismatch reported just above cannot read past either
    // array.
    for (std::size_t i = 0; i < std::size(latin1) && i < codes.size(); ++i)
        rows.emplace_back(latin1[i], codes[i]);

    // Function keys are numbered from 0x01000030. F1 gives 0x01000030, F12 gives 0x0100003b and
    // F35 gives 0x01000052, as the ParseSymbol cases expect.
    for (uint32_t n = 1; n <= 35; ++n)
        rows.emplace_back(std::string("F").append(std::to_string(n)), 0x01000030 + n - 1);

    // clang-format off
    const std::pair<const char *, uint32_t> named[] = {
        {"BackSpace", 0x01000003}, {"Tab", 0x01000001}, {"Escape", 0x01000000},
        {"Delete", 0x01000003}, {"Return", 0x01000004}, {"Break", 0x01ffffff},
        {"Caps_Lock", 0x01000024}, {"Num_Lock", 0x01000025}, {"Scroll_Lock", 0x01000026},
        {"Caps_On", 0x01000024}, {"Compose", 0x01001120}, {"Bare_Num_Lock", 0x01000025},
        {"Find", 0x01000010}, {"Insert", 0x01000006}, {"Remove", 0x01000007},
        {"Select", 0x01000011}, {"Prior", 0x01000016}, {"Next", 0x01000017},
        {"Help", 0x01000058}, {"Pause", 0x01000008}, {"VolumeDown", 0x01000070},
        {"VolumeUp", 0x01000072}, {"MediaTogglePlayPause", 0x01000086},
        {"MediaPlay", 0x01000080}, {"MediaPause", 0x01000085}, {"MediaStop", 0x01000081},
        {"MediaNext", 0x01000083}, {"MediaPrevious", 0x01000082},
        {"AudioForward", 0x01000102}, {"AudioRewind", 0x010000c5}, {"Camera", 0x01100020},
        {"CameraFocus", 0x01100021},
        // phone keys
        {"Call", 0x01100004}, {"Hangup", 0x01100005}, {"ToggleCallHangup", 0x01100007},
        {"VoiceDial", 0x01100008}, {"LastNumberRedial", 0x01100009},
    };
    // clang-format on
    for (const auto &[name, code] : named)
        rows.emplace_back(name, code);

    // Keypad codes are the typed character plus this bit. KP_5 gives 0x20000000 + '5' =
    // 0x20000035, and KP_Enter adds the bit to a key code, giving 0x21000005.
    constexpr uint32_t Keypad = 0x20000000;
    for (uint32_t d = 0; d <= 9; ++d)
        rows.emplace_back("KP_" + std::to_string(d), Keypad + '0' + d);
    // clang-format off
    const std::pair<const char *, uint32_t> rest[] = {
        {"KP_Add", Keypad + '+'}, {"KP_Subtract", Keypad + '-'}, {"KP_Multiply", Keypad + '*'},
        {"KP_Divide", Keypad + '/'}, {"KP_Enter", Keypad + 0x01000005},
        {"KP_Comma", Keypad + ','}, {"KP_Period", Keypad + '.'}, {"KP_MinPlus", Keypad + 0xb1},
        // dead keys
        {"dead_grave", 0x01001250}, {"dead_acute", 0x01001251},
        {"dead_circumflex", 0x01001252}, {"dead_tilde", 0x01001253},
        {"dead_diaeresis", 0x01001257}, {"dead_cedilla", 0x0100125b},
        // arrows
        {"Down", 0x01000015}, {"Left", 0x01000012}, {"Right", 0x01000014}, {"Up", 0x01000013},
        // modifier keys
        {"Shift", 0x01000020}, {"AltGr", 0x01001103}, {"Control", 0x01000021},
        {"Alt", 0x01000023}, {"ShiftL", 0x01000020}, {"ShiftR", 0x01000020},
        {"CtrlL", 0x01000021}, {"CtrlR", 0x01000021},
    };
    // clang-format on
    for (const auto &[name, code] : rest)
        rows.emplace_back(name, code);
    // Returns the whole expected table. Its length is then compared with symbol_map_size by the
    // caller.
    return rows;
}

// Compares names and codes row by row. A transposed pair of Latin-1 or function key rows shows up
// as a code mismatch at the row index.
TEST(SymbolTables, SymbolMapRowsInOrder)
{
    const auto expected = expectedSymbolMap();
    // ASSERT, not EXPECT: on a size mismatch the loop below would index past the end of
    // `expected`.
    ASSERT_EQ(expected.size(), symbol_map_size);
    for (std::size_t i = 0; i < symbol_map_size; ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " (" + expected[i].first + ")");
        EXPECT_EQ(symbol_map[i].symbol, expected[i].first);
        // Compared as hex strings so that failures print the codes in hex.
        EXPECT_EQ(hex(symbol_map[i].zvcode), hex(expected[i].second));
    }
}

// The resolver's first-match scans and its fallbacks rely on these.
TEST(SymbolTables, CrossTableProperties)
{
    // Every symbol name is unique. A first-match scan would otherwise hide a later row with the
    // same name.
    std::set<std::string_view> names;
    for (const auto &row : SymbolMap)
        EXPECT_TRUE(names.insert(row.symbol).second) << "repeated name " << row.symbol;

    // Synonym sources must be unique and must not also be table names, or the lookup order would
    // decide which one wins.
    std::set<std::string_view> froms;
    for (const auto &row : Synonyms) {
        EXPECT_TRUE(froms.insert(row.from).second) << "repeated synonym " << row.from;
        EXPECT_EQ(names.count(row.from), 0u) << row.from << " is also a table name";
        // "Linefeed" is the single target allowed without a row. The check below confirms it has
        // none, so "Linefeed" itself fails to resolve.
        if (row.to != "Linefeed") {
            EXPECT_EQ(names.count(row.to), 1u) << row.to << " has no row";
        }
    }
    EXPECT_EQ(names.count("Linefeed"), 0u);
    // No target is itself a synonym source, so one synonym step always reaches a table row (or
    // Linefeed).
    for (const auto &row : Synonyms)
        EXPECT_EQ(froms.count(row.to), 0u) << row.to << " is itself a synonym";

    // Modifier words must be unique for parseModifier's first match to be unambiguous.
    std::set<std::string_view> words;
    for (const auto &row : ModifierMap)
        EXPECT_TRUE(words.insert(row.symbol).second) << "repeated word " << row.symbol;

    // Exactly eight names are modifier keys: their lower-case form is a modifier word.
    std::vector<std::string> modifier_keys;
    // Lower-cases ASCII only, byte by byte, so the result does not depend on the locale.
    for (const auto &row : SymbolMap) {
        std::string lower(row.symbol);
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        // A name counts as a modifier key when its lower-case form is a modifier word. For
        // example, "CtrlL" becomes "ctrll". "plain" and "meta" have no symbol rows, so they add
        // nothing.
        if (words.count(lower) != 0)
            modifier_keys.emplace_back(row.symbol);
    }
    // The expected list is in symbol table order, so moving these rows would also fail here.
    EXPECT_EQ(modifier_keys, (std::vector<std::string>{"Shift", "AltGr", "Control", "Alt",
                                                        "ShiftL", "ShiftR", "CtrlL", "CtrlR"}));

    // Every dead key has its accent character and lies in the dead key range.
    std::set<uint32_t> dead_codes;
    // Dead key codes in the accent table must be unique.
    for (const auto &row : DeadUnicode)
        EXPECT_TRUE(dead_codes.insert(row.dead).second) << hex(row.dead);
    for (const auto &row : SymbolMap) {
        // substr(0, 5) is fine on names shorter than five bytes; it just returns the whole name.
        if (std::string_view(row.symbol).substr(0, 5) != "dead_")
            continue;
        // Dead key codes must fall within 0x01001250..0x01001262 and must each have an accent row.
        EXPECT_GE(row.zvcode, 0x01001250u) << row.symbol;
        EXPECT_LE(row.zvcode, 0x01001262u) << row.symbol;
        EXPECT_EQ(dead_codes.count(row.zvcode), 1u) << row.symbol;
    }
}

// The lookups compare a short key per row before the name: each row is found
// by its own name, wherever it stands in its table, and a name that agrees
// with a row in length and in the bytes the key is made of, but not in
// another byte, finds nothing.
TEST(SymbolTables, LookupsFindEveryRowByNameAndNoLookalike)
{
    // A byte no name has, in place of the second byte: the first, middle and
    // last bytes stay, for names of four bytes and more.
    const auto lookalike = [](std::string_view name) {
        // Works on a copy, so the table's own name is never changed.
        std::string other(name);
        // Byte 0x01 occurs in no name. For a four-byte name, indexes 0, 2 and 3 stay as they were.
        other[1] = '\x01';
        return other;
    };
    // Each table row must resolve to its own code, wherever it stands in the table.
    for (const auto &row : SymbolMap) {
        SCOPED_TRACE(std::string(row.symbol));
        EXPECT_EQ(hex(keyconv::resolveSymbol(row.symbol).zvcode), hex(row.zvcode));
        // The lookalike check is made only where index 1 is neither the first, the middle nor the
        // last byte.
        if (row.symbol.size() >= 4) {
            EXPECT_FALSE(keyconv::resolveSymbol(lookalike(row.symbol)).resolved);
        }
    }
    // Resolving a synonym must give the same result as resolving its target directly.
    for (const auto &row : Synonyms) {
        SCOPED_TRACE(std::string(row.from));
        const keyconv::ResolvedSymbol from = keyconv::resolveSymbol(row.from);
        const keyconv::ResolvedSymbol to = keyconv::resolveSymbol(row.to);
        // Only resolved, zvcode and unicode are compared; flags and special are not.
        EXPECT_EQ(from.resolved, to.resolved);
        EXPECT_EQ(hex(from.zvcode), hex(to.zvcode));
        EXPECT_EQ(hex(from.unicode), hex(to.unicode));
        EXPECT_FALSE(keyconv::resolveSymbol(lookalike(row.from)).resolved);
    }
    // Each modifier word must resolve to its own bits through modifierBits, not through the symbol
    // lookup.
    for (const auto &row : ModifierMap) {
        SCOPED_TRACE(std::string(row.symbol));
        EXPECT_EQ(keyconv::modifierBits(row.symbol), std::optional<uint8_t>(row.modifier));
        if (row.symbol.size() >= 4) {
            EXPECT_FALSE(keyconv::modifierBits(lookalike(row.symbol)).has_value());
        }
    }
}

// ---------------------------------------------------------------------------
// parseSymbol

struct SymbolCase {
    // One expected parse result. When `ok` is false, the remaining fields are ignored.
    std::string symbol;
    bool ok;
    uint16_t unicode = 0;
    uint32_t zvcode = 0;
    uint8_t flags = 0;
    uint16_t special = 0;
};

// Builds a case that must resolve. Flags and special default to 0 for plain characters and keys.
SymbolCase ok(std::string symbol, uint16_t unicode, uint32_t zvcode, uint8_t flags = 0,
              uint16_t special = 0)
{
    return {std::move(symbol), true, unicode, zvcode, flags, special};
}

// Builds a case that must not resolve. Its other fields stay zero and are never checked.
SymbolCase fails(std::string symbol) { return {std::move(symbol), false}; }

// Runs every case through resolveSymbol and compares all four result fields for the ones that
// resolve.
void checkSymbols(const std::vector<SymbolCase> &cases)
{
    for (const SymbolCase &c : cases) {
        SCOPED_TRACE("symbol \"" + c.symbol + "\"");
        const keyconv::ResolvedSymbol r = keyconv::resolveSymbol(c.symbol);
        // ASSERT returns from checkSymbols on the first wrong resolved flag, so the later cases in
        // the same list are not run.
        ASSERT_EQ(r.resolved, c.ok);
        if (!c.ok)
            continue;
        // Each field is compared separately, so a single case can report several mismatches.
        EXPECT_EQ(hex(r.unicode), hex(c.unicode));
        EXPECT_EQ(hex(r.zvcode), hex(c.zvcode));
        EXPECT_EQ(unsigned(r.flags), unsigned(c.flags));
        EXPECT_EQ(hex(r.special), hex(c.special));
    }
}

// Worked traces. "a" keeps unicode 0x61 but takes the capital's code 0x41. "Control_Alt_Delete"
// ORs 0x04000000 and 0x08000000 into 0x01000003, giving 0x0d000003. "u+20AC" keeps 0x20ac as
// unicode but gets code 0x01ffffff. "Console_128" gets special 0x0100 + 127 = 0x017f.
TEST(ParseSymbol, WorkedExamples)
{
    checkSymbols({
        ok("VoidSymbol", 0xffff, 0x01ffffff),
        ok("+nul", 0xffff, 0x01ffffff, IsLetter),
        fails("5"),
        fails("0x41"),
        ok("U+00e9", 0x00e9, 0x000000e9),
        ok("U+0061", 0x0061, 0x00000061),
        ok("u+20AC", 0x20ac, 0x01ffffff),
        ok("U+001b", 0x001b, 0x01ffffff),
        ok("U+ffff", 0xffff, 0x01ffffff),
        fails("U+zzzz"),
        ok("a", 0x0061, 0x00000041),
        ok("+a", 0x0061, 0x00000041, IsLetter),
        ok("Z", 0x005a, 0x0000005a),
        fails("%"),
        ok("space", 0x0020, 0x00000020),
        ok("agrave", 0x00e0, 0x000000e0),
        ok("KP_0", 0x0030, 0x20000030),
        ok("KP_MinPlus", 0x00b1, 0x200000b1),
        ok("KP_Enter", 0xffff, 0x21000005),
        ok("F35", 0xffff, 0x01000052),
        ok("Delete", 0xffff, 0x01000003),
        ok("Remove", 0xffff, 0x01000007),
        ok("Home", 0xffff, 0x01000010),
        ok("Control_h", 0xffff, 0x01000003),
        fails("Control_j"),
        fails("Control_Home"),
        ok("Control_a", 0x0061, 0x04000041),
        ok("Meta_a", 0x0061, 0x08000041),
        ok("AltGr_F1", 0xffff, 0x09000030),
        ok("Control_Alt_Delete", 0xffff, 0x0d000003),
        ok("CONTROL_x", 0x0078, 0x04000058),
        ok("plain_a", 0x0061, 0x00000041),
        ok("Meta_Caps_Lock", 0xffff, 0x09000024),
        fails("Shift_Lock"),
        fails("Meta_"),
        fails("_a"),
        ok("Shift", 0xffff, 0x01000020, IsModifier, 0x0001),
        ok("Shift_L", 0xffff, 0x01000020, IsModifier, 0x0010),
        ok("AltGr_R", 0xffff, 0x01001103, IsModifier, 0x0002),
        ok("Alt_L", 0xffff, 0x01000023, IsModifier, 0x0008),
        ok("Control_Shift", 0xffff, 0x05000020, IsModifier, 0x0001),
        fails("shift"),
        fails("Meta"),
        ok("Console_1", 0xffff, 0x01000000, IsSystem, 0x0100),
        ok("Console_128", 0xffff, 0x01000000, IsSystem, 0x017f),
        fails("Console_0"),
        fails("Console_129"),
        fails("Console_x"),
        ok("Decr_Console", 0xffff, 0x01000000, IsSystem, 0x0180),
        ok("Incr_Console", 0xffff, 0x01000000, IsSystem, 0x0181),
        ok("Boot", 0xffff, 0x01000000, IsSystem, 0x0200),
        ok("ZvZap", 0xffff, 0x01000000, IsSystem, 0x0300),
        ok("Control_Boot", 0xffff, 0x05000000, IsSystem, 0x0200),
        ok("dead_grave", 0x0060, 0x01001250, IsDead),
        ok("+dead_acute", 0x0027, 0x01001251, IsDead),
        ok("dead_ogonek", 0x002c, 0x0100125b, IsDead),
        ok("Shift_dead_tilde", 0x007e, 0x03001253, IsDead),
        ok("Compose", 0xffff, 0x01001120),
        fails("Break"),
        ok("no-break_space", 0x00a0, 0x000000a0),
    });
}

// A leading '+' adds IsLetter to whatever the rest parses to, including modifier and system flags.
// An empty rest or a second '+' fails.
TEST(ParseSymbol, LetterMarkAndEmptyRemainder)
{
    checkSymbols({
        fails("+"),  // nothing after the mark
        fails("++"), // the second '+' is a name of its own, and no name
        fails("++a"),
        ok("+U+0041", 0x0041, 0x00000041, IsLetter),
        ok("+Shift", 0xffff, 0x01000020, IsLetter | IsModifier, 0x0001),
        ok("+Console_2", 0xffff, 0x01000000, IsLetter | IsSystem, 0x0101),
        ok("+Z", 0x005a, 0x0000005a, IsLetter),
        ok("+VoidSymbol", 0xffff, 0x01ffffff, IsLetter),
        fails("+5"),
    });
}

TEST(ParseSymbol, UnicodeFormTakesExactlyFourHexDigits)
{
    checkSymbols({
        ok("U+0000", 0x0000, 0x01ffffff),
        ok("U+001f", 0x001f, 0x01ffffff),
        ok("U+0020", 0x0020, 0x00000020),
        ok("U+00FF", 0x00ff, 0x000000ff),
        ok("U+0100", 0x0100, 0x01ffffff),
        ok("u+aBcD", 0xabcd, 0x01ffffff),
        fails("U+00e"),    // three digits: no Unicode form, and no name
        fails("U+00e9a"),  // five digits
        fails("U+"),
        fails("U+-0e9"),   // no sign
        fails("U++0e9"),
        fails("U+0x41"),   // no 0x prefix
        fails("U+ 0e9"),   // no blanks
        fails("U+00g0"),
        fails(std::string("U+00\0" "9", 6)),
        fails("X+0041"),
        fails("U-0041"),
    });
}

// The console number must be in 1..128 and maps to 0x0100 + n - 1. For example, "Console_007"
// reads 7 and gives 0x0106. A sign, leading zeros and surrounding blanks are accepted; values that
// wrap or overflow are refused.
TEST(ParseSymbol, ConsoleNumberUsesTheKeyCodeConversion)
{
    checkSymbols({
        ok("Console_2", 0xffff, 0x01000000, IsSystem, 0x0101),
        ok("Console_64", 0xffff, 0x01000000, IsSystem, 0x013f),
        ok("Console_+5", 0xffff, 0x01000000, IsSystem, 0x0104),
        ok("Console_007", 0xffff, 0x01000000, IsSystem, 0x0106),
        ok("Console_ 5 ", 0xffff, 0x01000000, IsSystem, 0x0104), // a quoted token can hold blanks
        ok("Meta_Console_3", 0xffff, 0x09000000, IsSystem, 0x0102),
        fails("Console_"),
        fails("Console_-1"),
        fails("Console_-0"),
        fails("Console_0x10"),
        fails("Console_1a"),
        fails("Console_2147483647"),   // 32-bit maximum: far out of range
        fails("Console_2147483648"),   // beyond 32 bits: reads as 0
        fails("Console_4294967298"),   // would wrap to 2 in 32 bits
        fails("Console_-2147483648"),  // minus one would overflow
        fails("console_1"),
    });
}

// Prefixes combine by OR. "Control_Meta_Shift_F12" gives 0x04000000 | 0x08000000 | 0x02000000 |
// 0x0100003b = 0x0f00003b. "Meta_KP_5" gives 0x08000000 + 0x20000035 = 0x28000035.
TEST(ParseSymbol, NamesPrefixesAndFailures)
{
    checkSymbols({
        // numeric symbols in every notation are refused
        fails("0"), fails("9"), fails("0101"), fails("255"),
        // letters take the capital letter's code; other single bytes fail
        ok("z", 0x007a, 0x0000005a), ok("A", 0x0041, 0x00000041),
        fails("_"), fails(std::string(1, '\0')), fails("\xe9"),
        // Latin-1 names keep their own code point; case matters
        ok("Agrave", 0x00c0, 0x000000c0), ok("ae", 0x00e6, 0x000000e6),
        ok("AE", 0x00c6, 0x000000c6), ok("THORN", 0x00de, 0x000000de),
        ok("micro", 0x00b5, 0x000000b5), ok("mu", 0x00b5, 0x000000b5),
        ok("oslash", 0x00f8, 0x000000f8), ok("Oslash", 0x00d8, 0x000000d8),
        fails("Space"), fails("AGRAVE"),
        // synonyms
        ok("End", 0xffff, 0x01000011), ok("PageUp", 0xffff, 0x01000016),
        ok("PageDown", 0xffff, 0x01000017), ok("pound", 0x00a3, 0x000000a3),
        ok("tilde", 0x007e, 0x0000007e), ok("Control_i", 0xffff, 0x01000001),
        ok("dead_caron", 0x005e, 0x01001252, IsDead), ok("dead_breve", 0x007e, 0x01001253, IsDead),
        ok("dead_doubleacute", 0x007e, 0x01001253, IsDead),
        ok("Control_R", 0xffff, 0x01000021, IsModifier, 0x0080),
        ok("Shift_R", 0xffff, 0x01000020, IsModifier, 0x0020),
        ok("AltL", 0xffff, 0x01000023, IsModifier, 0x0008),
        fails("Linefeed"), fails("Meta_Linefeed"), fails("Home_x"),
        // a synonym's target is not looked up again
        fails("Meta_Home"),
        // prefixes: any number, any case; Shift adds its own bit
        ok("Shift_a", 0x0061, 0x02000041), ok("shift_Control_a", 0x0061, 0x06000041),
        ok("ShiftL_a", 0x0061, 0x02000041), ok("CtrlR_a", 0x0061, 0x04000041),
        ok("plain_plain_a", 0x0061, 0x00000041), ok("Meta_KP_5", 0x0035, 0x28000035),
        ok("Alt_agrave", 0x00e0, 0x080000e0), ok("Control_Meta_Shift_F12", 0xffff, 0x0f00003b),
        ok("Meta_Shift", 0xffff, 0x09000020, IsModifier, 0x0001),
        ok("Control_ShiftL", 0xffff, 0x05000020, IsModifier, 0x0010),
        fails("Meta_nul"), fails("Meta_VoidSymbol"), fails("Meta__a"), fails("plain"),
        fails("Control_shift"), fails("Meta_Break"), fails("Meta_5"),
        // dead keys drop every other flag; the prefix bits stay in the code
        fails("Meta_+dead_grave"), // the letter mark only counts in front
        ok("+Shift_dead_diaeresis", 0x0022, 0x03001257, IsDead),
        // system names
        ok("Meta_Incr_Console", 0xffff, 0x09000000, IsSystem, 0x0181),
        fails("Decr_console"), fails("boot"), fails("Console"),
    });
}

// ---------------------------------------------------------------------------
// parseModifier and toZvModifiers

TEST(ParseModifier, AcceptsTheTenWordsInAnyCase)
{
    // Every one of the ten words is listed in more than one case except the two whose bits are
    // repeated: meta maps to the same bit as alt, and plain to zero.
    const std::pair<const char *, uint8_t> accepted[] = {
        {"plain", ModPlain},   {"PLAIN", ModPlain},    {"shift", ModShift},
        {"Shift", ModShift},   {"SHIFT", ModShift},    {"sHiFt", ModShift},
        {"altgr", ModAltGr},   {"AltGr", ModAltGr},    {"control", ModControl},
        {"Control", ModControl}, {"alt", ModAlt},      {"ALT", ModAlt},
        {"meta", ModAlt},      {"Meta", ModAlt},       {"shiftl", ModShiftL},
        {"ShiftL", ModShiftL}, {"shiftr", ModShiftR},  {"SHIFTR", ModShiftR},
        {"ctrll", ModCtrlL},   {"CtrlL", ModCtrlL},    {"ctrlr", ModCtrlR},
        {"CtrlR", ModCtrlR},
    };
    for (const auto &[word, bits] : accepted) {
        const std::optional<uint8_t> modifier = keyconv::modifierBits(word);
        ASSERT_TRUE(modifier.has_value()) << word;
        EXPECT_EQ(unsigned(*modifier), unsigned(bits)) << word;
    }
}

// Matching is exact apart from case. Blanks, suffixes, underscores, a non-ASCII byte and an
// embedded NUL in a string of length 4 are all refused, and so is the empty string.
TEST(ParseModifier, RefusesOtherWords)
{
    const std::string refused[] = {
        "",       "shift_l", "ctrl",     "altgr_l", "Shift_L", "shifts",
        " shift", "shift ",  "control_", "ctrl_l",  "lock",    "\xd3hift",
        std::string("alt\0", 4),
    };
    for (const std::string &word : refused) {
        EXPECT_FALSE(keyconv::modifierBits(word).has_value()) << word;
    }
}

// Several keymap bits collapse onto one code bit. All eight bits (0xff) give 0x02000000 |
// 0x04000000 | 0x08000000 = 0x0e000000.
TEST(ToZvModifiers, MapsEachKeymapBitToItsCodeBit)
{
    const std::pair<uint8_t, uint32_t> cases[] = {
        {0x00, 0x00000000},
        {ModShift, 0x02000000},
        {ModAltGr, 0x08000000},
        {ModControl, 0x04000000},
        {ModAlt, 0x08000000},
        {ModShiftL, 0x02000000},
        {ModShiftR, 0x02000000},
        {ModCtrlL, 0x04000000},
        {ModCtrlR, 0x04000000},
        {ModShiftL | ModShiftR, 0x02000000},
        {ModAltGr | ModAlt, 0x08000000},
        {ModShift | ModControl, 0x06000000},
        {0xff, 0x0e000000},
    };
    // The input byte is printed as a number, so a failure names the bit combination.
    for (const auto &[bits, mask] : cases)
        EXPECT_EQ(hex(keyconv::toZvModifiers(bits)), hex(mask)) << unsigned(bits);
}

} // namespace
