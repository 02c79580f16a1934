// SPDX-License-Identifier: MIT
// The keysym table: X keysyms and the console keys that mean the same.
#include "keysyms.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "model/format.h"
#include "symbols/symboltables.h"

namespace xkb2zmap {

namespace {

using namespace keyconv::format;

// One X keysym and the console symbol with its meaning; `added` holds bits
// added to the console key's code (the keypad bit for a keypad keysym whose
// console key is an ordinary one).
struct keysym_map_t {
    xkb_keysym_t keysym;
    std::string_view console;
    uint32_t added;
};

const keysym_map_t keysym_map[] = {
    // Editing and navigation. X names the keys by their label, the console
    // by the old terminal functions.
    { XKB_KEY_BackSpace, "BackSpace", 0 },
    { XKB_KEY_Tab, "Tab", 0 },
    { XKB_KEY_ISO_Left_Tab, "Tab", 0 },
    { XKB_KEY_Return, "Return", 0 },
    { XKB_KEY_Escape, "Escape", 0 },
    { XKB_KEY_Delete, "Remove", 0 },
    { XKB_KEY_Insert, "Insert", 0 },
    { XKB_KEY_Home, "Find", 0 },
    { XKB_KEY_End, "Select", 0 },
    { XKB_KEY_Prior, "Prior", 0 },
    { XKB_KEY_Next, "Next", 0 },
    { XKB_KEY_Left, "Left", 0 },
    { XKB_KEY_Up, "Up", 0 },
    { XKB_KEY_Right, "Right", 0 },
    { XKB_KEY_Down, "Down", 0 },
    { XKB_KEY_Pause, "Pause", 0 },
    { XKB_KEY_Help, "Help", 0 },
    { XKB_KEY_Multi_key, "Compose", 0 },
    // Locks.
    { XKB_KEY_Caps_Lock, "Caps_Lock", 0 },
    { XKB_KEY_Num_Lock, "Num_Lock", 0 },
    { XKB_KEY_Scroll_Lock, "Scroll_Lock", 0 },
    // Function keys.
    { XKB_KEY_F1, "F1", 0 }, { XKB_KEY_F2, "F2", 0 }, { XKB_KEY_F3, "F3", 0 },
    { XKB_KEY_F4, "F4", 0 }, { XKB_KEY_F5, "F5", 0 }, { XKB_KEY_F6, "F6", 0 },
    { XKB_KEY_F7, "F7", 0 }, { XKB_KEY_F8, "F8", 0 }, { XKB_KEY_F9, "F9", 0 },
    { XKB_KEY_F10, "F10", 0 }, { XKB_KEY_F11, "F11", 0 }, { XKB_KEY_F12, "F12", 0 },
    { XKB_KEY_F13, "F13", 0 }, { XKB_KEY_F14, "F14", 0 }, { XKB_KEY_F15, "F15", 0 },
    { XKB_KEY_F16, "F16", 0 }, { XKB_KEY_F17, "F17", 0 }, { XKB_KEY_F18, "F18", 0 },
    { XKB_KEY_F19, "F19", 0 }, { XKB_KEY_F20, "F20", 0 }, { XKB_KEY_F21, "F21", 0 },
    { XKB_KEY_F22, "F22", 0 }, { XKB_KEY_F23, "F23", 0 }, { XKB_KEY_F24, "F24", 0 },
    { XKB_KEY_F25, "F25", 0 }, { XKB_KEY_F26, "F26", 0 }, { XKB_KEY_F27, "F27", 0 },
    { XKB_KEY_F28, "F28", 0 }, { XKB_KEY_F29, "F29", 0 }, { XKB_KEY_F30, "F30", 0 },
    { XKB_KEY_F31, "F31", 0 }, { XKB_KEY_F32, "F32", 0 }, { XKB_KEY_F33, "F33", 0 },
    { XKB_KEY_F34, "F34", 0 }, { XKB_KEY_F35, "F35", 0 },
    // Keypad: the console's keypad keys carry the keypad bit themselves;
    // the navigation functions of the keypad are the ordinary keys plus it.
    { XKB_KEY_KP_0, "KP_0", 0 }, { XKB_KEY_KP_1, "KP_1", 0 }, { XKB_KEY_KP_2, "KP_2", 0 },
    { XKB_KEY_KP_3, "KP_3", 0 }, { XKB_KEY_KP_4, "KP_4", 0 }, { XKB_KEY_KP_5, "KP_5", 0 },
    { XKB_KEY_KP_6, "KP_6", 0 }, { XKB_KEY_KP_7, "KP_7", 0 }, { XKB_KEY_KP_8, "KP_8", 0 },
    { XKB_KEY_KP_9, "KP_9", 0 },
    { XKB_KEY_KP_Add, "KP_Add", 0 },
    { XKB_KEY_KP_Subtract, "KP_Subtract", 0 },
    { XKB_KEY_KP_Multiply, "KP_Multiply", 0 },
    { XKB_KEY_KP_Divide, "KP_Divide", 0 },
    { XKB_KEY_KP_Enter, "KP_Enter", 0 },
    { XKB_KEY_KP_Separator, "KP_Comma", 0 },
    { XKB_KEY_KP_Decimal, "KP_Period", 0 },
    { XKB_KEY_KP_Equal, "equal", ZvKeypad },
    { XKB_KEY_KP_Space, "space", ZvKeypad },
    { XKB_KEY_KP_Tab, "Tab", ZvKeypad },
    { XKB_KEY_KP_Home, "Find", ZvKeypad },
    { XKB_KEY_KP_End, "Select", ZvKeypad },
    { XKB_KEY_KP_Prior, "Prior", ZvKeypad },
    { XKB_KEY_KP_Next, "Next", ZvKeypad },
    { XKB_KEY_KP_Left, "Left", ZvKeypad },
    { XKB_KEY_KP_Up, "Up", ZvKeypad },
    { XKB_KEY_KP_Right, "Right", ZvKeypad },
    { XKB_KEY_KP_Down, "Down", ZvKeypad },
    { XKB_KEY_KP_Insert, "Insert", ZvKeypad },
    { XKB_KEY_KP_Delete, "Remove", ZvKeypad },
    // Media keys that the console vocabulary knows.
    { XKB_KEY_XF86AudioLowerVolume, "VolumeDown", 0 },
    { XKB_KEY_XF86AudioRaiseVolume, "VolumeUp", 0 },
    { XKB_KEY_XF86AudioPlay, "MediaPlay", 0 },
    { XKB_KEY_XF86AudioPause, "MediaPause", 0 },
    { XKB_KEY_XF86AudioStop, "MediaStop", 0 },
    { XKB_KEY_XF86AudioNext, "MediaNext", 0 },
    { XKB_KEY_XF86AudioPrev, "MediaPrevious", 0 },
    { XKB_KEY_XF86AudioForward, "AudioForward", 0 },
    { XKB_KEY_XF86AudioRewind, "AudioRewind", 0 },
    { XKB_KEY_XF86WebCam, "Camera", 0 },
};

// Spacing forms of the accents of dead_grave..dead_horn, in keysym order.
// The accents with an ASCII stand-in take the console's character instead.
const uint16_t dead_spacing[] = {
    0x0060, // dead_grave
    0x00b4, // dead_acute
    0x02c6, // dead_circumflex
    0x02dc, // dead_tilde
    0x00af, // dead_macron
    0x02d8, // dead_breve
    0x02d9, // dead_abovedot
    0x00a8, // dead_diaeresis
    0x02da, // dead_abovering
    0x02dd, // dead_doubleacute
    0x02c7, // dead_caron
    0x00b8, // dead_cedilla
    0x02db, // dead_ogonek
    0x037a, // dead_iota
    0x309b, // dead_voiced_sound
    0x309c, // dead_semivoiced_sound
    0x0323, // dead_belowdot: no spacing form, the combining mark
    0x0309, // dead_hook: no spacing form, the combining mark
    0x031b, // dead_horn: no spacing form, the combining mark
};
static_assert(std::size(dead_spacing) == XKB_KEY_dead_horn - XKB_KEY_dead_grave + 1);

// The dead keys after dead_horn, which keyconv's range does not hold, and
// the character that stands for each: the spacing form of its accent where
// Unicode has one, else the combining mark; a modifier letter for the dead
// letters; for the two whose "accent" is a whole alphabet or a sign, the
// micro sign (dead_greek) and the currency sign (dead_currency). Each
// differs from every other dead key's, as a compose rule is found by it.
struct ExtraDeadKey {
    xkb_keysym_t keysym;
    uint16_t character;
};
constexpr ExtraDeadKey extra_dead[] = {
    {0xfe63, 0x0335}, // dead_stroke: combining short stroke overlay
    {0xfe64, 0x1fbf}, // dead_abovecomma (psili): Greek psili
    {0xfe65, 0x1ffe}, // dead_abovereversedcomma (dasia): Greek dasia
    {0xfe66, 0x02f5}, // dead_doublegrave: modifier letter middle double grave
    {0xfe67, 0x02f3}, // dead_belowring: modifier letter low ring
    {0xfe68, 0x02cd}, // dead_belowmacron: modifier letter low macron
    {0xfe69, 0xa788}, // dead_belowcircumflex: modifier letter low circumflex
    {0xfe6a, 0x02f7}, // dead_belowtilde: modifier letter low tilde
    {0xfe6b, 0x032e}, // dead_belowbreve: combining breve below
    {0xfe6c, 0x0324}, // dead_belowdiaeresis: combining diaeresis below
    {0xfe6d, 0x0311}, // dead_invertedbreve: combining inverted breve
    {0xfe6e, 0x0326}, // dead_belowcomma: combining comma below
    {0xfe6f, 0x00a4}, // dead_currency: currency sign
    {0xfe80, 0x1d43}, // dead_a: modifier letter small a
    {0xfe81, 0x1d2c}, // dead_A: modifier letter capital a
    {0xfe82, 0x1d49}, // dead_e: modifier letter small e
    {0xfe83, 0x1d31}, // dead_E: modifier letter capital e
    {0xfe84, 0x2071}, // dead_i: superscript latin small letter i
    {0xfe85, 0x1d35}, // dead_I: modifier letter capital i
    {0xfe86, 0x1d52}, // dead_o: modifier letter small o
    {0xfe87, 0x1d3c}, // dead_O: modifier letter capital o
    {0xfe88, 0x1d58}, // dead_u: modifier letter small u
    {0xfe89, 0x1d41}, // dead_U: modifier letter capital u
    {0xfe8a, 0x1d4a}, // dead_small_schwa: modifier letter small schwa
    {0xfe8b, 0x2094}, // dead_capital_schwa: subscript small schwa (Unicode has no capital one)
    {0xfe8c, 0x00b5}, // dead_greek: micro sign
    {0xfe8d, 0x0654}, // dead_hamza: combining Arabic hamza above
    {0xfe90, 0x0332}, // dead_lowline: combining low line
    {0xfe91, 0x02c8}, // dead_aboveverticalline: modifier letter vertical line
    {0xfe92, 0x02cc}, // dead_belowverticalline: modifier letter low vertical line
    {0xfe93, 0x0338}, // dead_longsolidusoverlay: combining long solidus overlay
};

const ExtraDeadKey *extraDeadKey(xkb_keysym_t keysym)
{
    // The walk asks for every keysym of every level: most are no dead key.
    if (keysym < extra_dead[0].keysym || keysym > std::end(extra_dead)[-1].keysym)
        return nullptr;
    for (const ExtraDeadKey &d : extra_dead) {
        if (d.keysym == keysym)
            return &d;
    }
    return nullptr;
}

} // namespace

uint32_t consoleKeyCode(std::string_view name)
{
    using namespace keyconv::symbols;
    for (std::size_t i = 0; i < symbol_map_size; ++i) {
        if (symbol_map[i].symbol == name)
            return symbol_map[i].zvcode;
    }
    return NoKey;
}

namespace {

// The table with the console codes looked up, in keysym order: a walk asks
// for thousands of keysyms, and each console name is a scan of the symbol
// table. Built once, never changed.
struct ResolvedKeysym {
    xkb_keysym_t keysym;
    uint32_t code; // NoKey where the console vocabulary has no such key
};

const std::vector<ResolvedKeysym> &resolvedKeysyms()
{
    static const std::vector<ResolvedKeysym> table = [] {
        std::vector<ResolvedKeysym> t;
        for (const keysym_map_t &row : keysym_map) {
            const uint32_t code = consoleKeyCode(row.console);
            t.push_back({row.keysym, code == NoKey ? NoKey : code | row.added});
        }
        // The first row of a keysym stays first.
        std::stable_sort(t.begin(), t.end(), [](const ResolvedKeysym &a, const ResolvedKeysym &b) {
            return a.keysym < b.keysym;
        });
        return t;
    }();
    return table;
}

} // namespace

std::optional<uint32_t> specialKeyCode(xkb_keysym_t keysym)
{
    const auto &table = resolvedKeysyms();
    const auto row = std::lower_bound(
        table.begin(), table.end(), keysym,
        [](const ResolvedKeysym &r, xkb_keysym_t k) { return r.keysym < k; });
    if (row == table.end() || row->keysym != keysym || row->code == NoKey)
        return std::nullopt;
    return row->code;
}

std::optional<uint16_t> systemCode(xkb_keysym_t keysym)
{
    if (keysym >= XKB_KEY_XF86Switch_VT_1 && keysym <= XKB_KEY_XF86Switch_VT_12)
        return static_cast<uint16_t>(ZKeyboardMap::SystemConsoleFirst
                                     + (keysym - XKB_KEY_XF86Switch_VT_1));
    if (keysym == XKB_KEY_Terminate_Server)
        return static_cast<uint16_t>(ZKeyboardMap::SystemZap);
    return std::nullopt;
}

bool isMappedDeadKey(xkb_keysym_t keysym)
{
    return keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_horn;
}

bool isDeadKeysym(xkb_keysym_t keysym)
{
    return isMappedDeadKey(keysym) || extraDeadKey(keysym) != nullptr;
}

uint32_t deadKeyCode(xkb_keysym_t keysym)
{
    return FirstDeadKey + (keysym - XKB_KEY_dead_grave);
}

uint16_t deadKeyCharacter(xkb_keysym_t keysym)
{
    using namespace keyconv::symbols;
    if (const ExtraDeadKey *extra = extraDeadKey(keysym))
        return extra->character;
    const uint32_t code = deadKeyCode(keysym);
    for (std::size_t i = 0; i < symbol_dead_unicode_size; ++i) {
        if (symbol_dead_unicode[i].dead == code)
            return symbol_dead_unicode[i].unicode;
    }
    return dead_spacing[keysym - XKB_KEY_dead_grave];
}

bool isKeypadKeysym(xkb_keysym_t keysym)
{
    return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

bool isWithoutConsole(xkb_keysym_t keysym)
{
    if (keysym >= 0x10080000 && keysym <= 0x1008ffff)
        return !specialKeyCode(keysym) && !systemCode(keysym);
    switch (keysym) {
    case XKB_KEY_Super_L:
    case XKB_KEY_Super_R:
    case XKB_KEY_Hyper_L:
    case XKB_KEY_Hyper_R:
        return true;
    default:
        return false;
    }
}

uint32_t characterKeyCode(uint32_t character)
{
    if (character >= 'a' && character <= 'z')
        return character - 0x20;
    if (character >= FirstLatin1Key && character <= LastLatin1Key)
        return character;
    return NoKey;
}

} // namespace xkb2zmap
