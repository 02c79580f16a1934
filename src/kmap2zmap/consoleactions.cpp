// SPDX-License-Identifier: MIT
// The console's action names by code, as its keymap loader knows them.
#include <algorithm>
#include <array>
#include <charconv>

#include "consolenames.h"
#include "symbols/symboltables.h"

namespace kmap2zmap {

namespace {

// clang-format off
constexpr std::array<std::string_view, 10> fn_named = {
    "Find", "Insert", "Remove", "Select", "Prior", "Next", "Macro", "Help", "Do", "Pause",
};
// The index of each name in its table is the low byte of its action code, so the order of each
// table must stay as it is. For example, Compose at index 14 is code 0x020e.
constexpr std::array<std::string_view, 20> spec_names = {
    "VoidSymbol", "Return", "Show_Registers", "Show_Memory", "Show_State", "Break",
    "Last_Console", "Caps_Lock", "Num_Lock", "Scroll_Lock", "Scroll_Forward", "Scroll_Backward",
    "Boot", "Caps_On", "Compose", "SAK", "Decr_Console", "Incr_Console", "KeyboardSignal",
    "Bare_Num_Lock",
};
// KP_0 is code 0x0300 and KP_MinPlus 0x0311. Higher keypad numbers have no name here.
constexpr std::array<std::string_view, 18> pad_names = {
    "KP_0", "KP_1", "KP_2", "KP_3", "KP_4", "KP_5", "KP_6", "KP_7", "KP_8", "KP_9",
    "KP_Add", "KP_Subtract", "KP_Multiply", "KP_Divide", "KP_Enter", "KP_Comma", "KP_Period",
    "KP_MinPlus",
};
// Index to ActionDead code: dead_grave is 0x0400 and dead_greek 0x041a.
constexpr std::array<std::string_view, 27> dead_names = {
    "dead_grave", "dead_acute", "dead_circumflex", "dead_tilde", "dead_diaeresis",
    "dead_cedilla", "dead_macron", "dead_kbreve", "dead_abovedot", "dead_abovering",
    "dead_kdoubleacute", "dead_kcaron", "dead_kogonek", "dead_iota", "dead_voiced_sound",
    "dead_semivoiced_sound", "dead_belowdot", "dead_hook", "dead_horn", "dead_stroke",
    "dead_abovecomma", "dead_abovereversedcomma", "dead_doublegrave", "dead_invertedbreve",
    "dead_belowcomma", "dead_currency", "dead_greek",
};
constexpr std::array<std::string_view, 4> cursor_names = {"Down", "Left", "Right", "Up"};
constexpr std::array<std::string_view, 9> shift_names = {
    "Shift", "AltGr", "Control", "Alt", "ShiftL", "ShiftR", "CtrlL", "CtrlR", "CapsShift",
};
// Indexed by byte value 0x00..0x1f. latinByte and latinName use the index as the byte, and
// actionCode returns it as an ActionLatin code, so Escape is 0x001b.
constexpr std::array<std::string_view, 32> control_names = {
    "nul", "Control_a", "Control_b", "Control_c", "Control_d", "Control_e", "Control_f",
    "Control_g", "BackSpace", "Tab", "Linefeed", "Control_k", "Control_l", "Control_m",
    "Control_n", "Control_o", "Control_p", "Control_q", "Control_r", "Control_s", "Control_t",
    "Control_u", "Control_v", "Control_w", "Control_x", "Control_y", "Control_z", "Escape",
    "Control_backslash", "Control_bracketright", "Control_asciicircum", "Control_underscore",
};
// Other spellings the console takes for actions.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> action_synonyms = {{
    {"AltLLock", "Alt_Lock"}, {"AltRLock", "AltGr_Lock"}, {"SCtrl", "SControl"},
    {"Spawn_Console", "KeyboardSignal"}, {"Uncaps_Shift", "CapsShift"}, {"Control_j", "Linefeed"},
}};
// clang-format on

constexpr uint8_t ActionFunction = 0x01;
// Action types used only in this file. The types that symbols.cpp also uses are in consolenames.h.
constexpr uint8_t ActionSpecial = 0x02;
constexpr uint8_t ActionConsole = 0x05;
constexpr uint8_t ActionCursor = 0x06;
constexpr uint8_t ActionShift = 0x07;
constexpr uint8_t ActionAscii = 0x09;
constexpr uint8_t ActionLock = 0x0a;
constexpr uint8_t ActionStickyShift = 0x0c;
constexpr uint8_t ActionBraille = 0x0e;

// Function keys F1..F20 come first, the named ones next, then F21..F246.
constexpr int FirstNamedFunction = 20;
// F246 gets the number 245 + 10 = 255, the largest a low byte holds, which is why the function
// keys end there.
constexpr int LastFunction = 246;
// Console_1..Console_63 become the numbers 0..62.
constexpr int LastConsole = 63;
constexpr int LastBrailleDot = 10;

// `number` must stay below 0x100 or it spills into the type byte. For example,
// code(ActionFunction, 29) is 0x011d.
constexpr uint16_t code(uint8_t type, std::size_t number)
{
    return static_cast<uint16_t>((type << 8) | number);
}

// A linear search: the index of the first equal name becomes the number.
template <std::size_t N>
std::optional<uint16_t> inList(const std::array<std::string_view, N> &names, uint8_t type,
                               std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name)
            return code(type, i);
    }
    return std::nullopt;
}

// The decimal number that is all of `text`, within 1..last.
std::optional<int> numberIn(std::string_view text, int last)
{
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Rejects empty text, trailing characters, leading zeros (so "F01" is not F1) and anything
    // outside 1..last, including a parsed minus sign. text.front() is only reached after
    // from_chars has succeeded, so empty text never gets there.
    if (ec != std::errc() || end != text.data() + text.size() || text.front() == '0' || n < 1
        || n > last)
        return std::nullopt;
    return n;
}

// The Latin-1 byte a name stands for: a name of keyconv's table with a
// Latin-1 code, a single letter, or a control character's name.
std::optional<uint8_t> latinByte(std::string_view name)
{
    using namespace keyconv::symbols;
    // Only ASCII letters stand for themselves. Digits and punctuation have to come through the
    // names of keyconv's table.
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        return static_cast<uint8_t>(name[0]);
    for (std::size_t i = 0; i < control_names.size(); ++i) {
        if (control_names[i] == name)
            return static_cast<uint8_t>(i);
    }
    if (name == "Delete")
        return 0x7f;
    // Only entries whose zvcode fits in a byte count, and the first of them wins.
    for (std::size_t i = 0; i < symbol_map_size; ++i) {
        if (symbol_map[i].symbol == name && symbol_map[i].zvcode <= 0xff)
            return static_cast<uint8_t>(symbol_map[i].zvcode);
    }
    return std::nullopt;
}

// The name of a Latin-1 byte, for Meta_ actions; empty for the bytes
// 0x80..0x9f, which have none.
std::string latinName(uint8_t byte)
{
    using namespace keyconv::symbols;
    // Tried in the reverse order of latinByte: control names, Delete, letters, then keyconv's
    // table, the first match in it winning.
    if (byte < control_names.size())
        return std::string(control_names[byte]);
    if (byte == 0x7f)
        return "Delete";
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'))
        return std::string(1, static_cast<char>(byte));
    for (std::size_t i = 0; i < symbol_map_size; ++i) {
        if (symbol_map[i].zvcode == byte)
            return std::string(symbol_map[i].symbol);
    }
    return {};
}

} // namespace

// Bytes 0x20..0x7e and 0x80..0xff get an empty view.
std::string_view controlName(uint8_t byte)
{
    if (byte < control_names.size())
        return control_names[byte];
    return byte == 0x7f ? "Delete" : "";
}

std::optional<uint16_t> actionCode(std::string_view name)
{
    // A synonym is replaced by its usual spelling first, so "Control_j" is found below as
    // Linefeed, code 0x000a.
    for (const auto &[from, to] : action_synonyms) {
        if (name == from)
            name = to;
    }
    for (std::size_t i = 0; i < control_names.size(); ++i) {
        if (control_names[i] == name)
            return code(ActionLatin, i);
    }
    // F1..F20 get the numbers 0..19. From F21 on, ten numbers for the named keys are skipped: F5
    // is 0x0104, F21 0x011e and F246 0x01ff.
    if (name.size() > 1 && name[0] == 'F') {
        if (const auto n = numberIn(name.substr(1), LastFunction))
            return code(ActionFunction, *n <= FirstNamedFunction ? *n - 1 : *n - 1 + fn_named.size());
    }
    // The named keys fill the gap after F20: Find is 0x0114 and Pause 0x011d.
    if (const auto c = inList(fn_named, ActionFunction, name))
        return static_cast<uint16_t>(*c + FirstNamedFunction);
    // The tables are tried in this order, and the first one holding the name decides the code.
    for (const auto &found : {inList(spec_names, ActionSpecial, name), inList(pad_names, ActionPad, name),
                              inList(dead_names, ActionDead, name),
                              inList(cursor_names, ActionCursor, name),
                              inList(shift_names, ActionShift, name)}) {
        if (found)
            return found;
    }
    // "Console_1" is 0x0500. "Console_64" or "Console_01" is out of range and falls through to the
    // later checks.
    if (name.starts_with("Console_")) {
        if (const auto n = numberIn(name.substr(8), LastConsole))
            return code(ActionConsole, *n - 1);
    }
    // The rest must be a name latinByte knows: Meta_a is 0x0861 and Meta_Control_a 0x0801.
    if (name.starts_with("Meta_")) {
        if (const auto byte = latinByte(name.substr(5)))
            return code(ActionMeta, *byte);
    }
    // Ascii_0..Ascii_9 get 0..9, Hex_0..Hex_9 get 10..19 and Hex_A..Hex_F get 20..25. Lowercase
    // hex digits are not taken.
    if (name.size() == 7 && name.starts_with("Ascii_") && name[6] >= '0' && name[6] <= '9')
        return code(ActionAscii, std::size_t(name[6] - '0'));
    if (name.size() == 5 && name.starts_with("Hex_")) {
        const char d = name[4];
        if (d >= '0' && d <= '9')
            return code(ActionAscii, 10 + std::size_t(d - '0'));
        if (d >= 'A' && d <= 'F')
            return code(ActionAscii, 20 + std::size_t(d - 'A'));
    }
    // The part before "_Lock" must be a shift name: AltGr_Lock is 0x0a01, and AltRLock reaches it
    // through the synonyms.
    if (name.ends_with("_Lock")) {
        if (const auto c = inList(shift_names, ActionLock, name.substr(0, name.size() - 5)))
            return c;
    }
    // Sticky shifts: SShift is 0x0c00, and SControl (also written SCtrl) is 0x0c02.
    if (name.size() > 1 && name[0] == 'S') {
        if (const auto c = inList(shift_names, ActionStickyShift, name.substr(1)))
            return c;
    }
    if (name == "Brl_blank")
        return code(ActionBraille, 0);
    // Brl_dot1..Brl_dot10 get 1..10, and Brl_blank gets 0.
    if (name.starts_with("Brl_dot")) {
        if (const auto n = numberIn(name.substr(7), LastBrailleDot))
            return code(ActionBraille, std::size_t(*n));
    }
    return std::nullopt;
}

bool isConsoleOnly(uint16_t action)
{
    // The special actions: Show_Registers, Show_Memory, Show_State, Break,
    // Last_Console, Scroll_Forward, Scroll_Backward, SAK, KeyboardSignal.
    constexpr std::array<uint8_t, 9> console_specials = {2, 3, 4, 5, 6, 10, 11, 15, 18};
    // The type is the high byte and the number within the type the low byte.
    const uint8_t type = action >> 8;
    const auto n = static_cast<uint8_t>(action & 0xff);
    switch (type) {
    // Every function key and every Ascii or Hex action counts, whatever its number.
    case ActionFunction:
    case ActionAscii:
        return true;
    case ActionSpecial:
        return std::find(console_specials.begin(), console_specials.end(), n) != console_specials.end();
    default:
        return false;
    }
}

std::string actionName(uint16_t action)
{
    const uint8_t type = action >> 8;
    const std::size_t n = action & 0xff;
    // A number beyond its table gives "", as does every type not in the switch (ActionLatin,
    // ActionLetter, ActionDeadCharacter).
    auto from = [n](const auto &names) { return n < names.size() ? std::string(names[n]) : std::string(); };
    switch (type) {
    case ActionFunction:
        // The reverse of actionCode: 0..19 are F1..F20, 20..29 the named keys, and from 30 on F21
        // onward, so 30 is "F21".
        if (n < FirstNamedFunction)
            return std::string("F").append(std::to_string(n + 1));
        if (n < FirstNamedFunction + fn_named.size())
            return std::string(fn_named[n - FirstNamedFunction]);
        return std::string("F").append(std::to_string(n + 1 - fn_named.size()));
    case ActionSpecial:
        return from(spec_names);
    case ActionPad:
        return from(pad_names);
    case ActionDead:
        return from(dead_names);
    case ActionConsole:
        // Only 0..62, the range actionCode produces.
        return n < LastConsole ? "Console_" + std::to_string(n + 1) : std::string();
    case ActionCursor:
        return from(cursor_names);
    case ActionShift:
        return from(shift_names);
    case ActionMeta: {
        // A byte that latinName cannot name gives "", not a bare "Meta_".
        const std::string latin = latinName(static_cast<uint8_t>(n));
        return latin.empty() ? latin : "Meta_" + latin;
    }
    case ActionAscii:
        if (n < 10)
            return "Ascii_" + std::to_string(n);
        if (n < 20)
            return "Hex_" + std::to_string(n - 10);
        // 20..25 are Hex_A..Hex_F. Numbers 26..255 have no name.
        return n < 26 ? std::string("Hex_") + static_cast<char>('A' + (n - 20)) : std::string();
    case ActionLock:
        return n < shift_names.size() ? std::string(shift_names[n]) + "_Lock" : std::string();
    case ActionStickyShift:
        return n < shift_names.size() ? std::string("S").append(shift_names[n]) : std::string();
    case ActionBraille:
        if (n == 0)
            return "Brl_blank";
        // Braille numbers above 10 have no name.
        return n <= LastBrailleDot ? "Brl_dot" + std::to_string(n) : std::string();
    default:
        return {};
    }
}

} // namespace kmap2zmap
