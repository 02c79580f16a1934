// SPDX-License-Identifier: MIT
// Key symbol vocabulary of the console keymap format and the Zv key codes it maps to.
// Row order matters only in that lookups are first-match linear scans; no name repeats.
#include "symbols/symboltables.h"

#include <iterator>

namespace keyconv::symbols {

using namespace ZKeyboardMap;

// clang-format off
constexpr modifier_map_t modifier_map[] = {
    { "plain", ModPlain, 0x00000000 },
    { "shift", ModShift, 0x02000000 },
    { "altgr", ModAltGr, 0x08000000 },
    { "control", ModControl, 0x04000000 },
    { "alt", ModAlt, 0x08000000 },
    { "meta", ModAlt, 0x08000000 },
    { "shiftl", ModShiftL, 0x02000000 },
    { "shiftr", ModShiftR, 0x02000000 },
    { "ctrll", ModCtrlL, 0x04000000 },
    { "ctrlr", ModCtrlR, 0x04000000 },
};
// clang-format on

// clang-format off
constexpr symbol_synonyms_t symbol_synonyms[] = {
    { "Control_h", "BackSpace" },
    { "Control_i", "Tab" },
    { "Control_j", "Linefeed" },
    { "Home", "Find" },
    { "End", "Select" },
    { "PageUp", "Prior" },
    { "PageDown", "Next" },
    { "multiplication", "multiply" },
    { "pound", "sterling" },
    { "pilcrow", "paragraph" },
    { "Oslash", "Ooblique" },
    { "Shift_L", "ShiftL" },
    { "Shift_R", "ShiftR" },
    { "Control_L", "CtrlL" },
    { "Control_R", "CtrlR" },
    { "AltL", "Alt" },
    { "AltR", "AltGr" },
    { "Alt_L", "Alt" },
    { "Alt_R", "AltGr" },
    { "AltGr_L", "Alt" },
    { "AltGr_R", "AltGr" },
    { "tilde", "asciitilde" },
    { "circumflex", "asciicircum" },
    { "dead_ogonek", "dead_cedilla" },
    { "dead_caron", "dead_circumflex" },
    { "dead_breve", "dead_tilde" },
    { "dead_doubleacute", "dead_tilde" },
    { "no-break_space", "nobreakspace" },
    { "paragraph_sign", "section" },
    { "soft_hyphen", "hyphen" },
    { "rightanglequote", "guillemotright" },
};
// clang-format on

// clang-format off
constexpr symbol_map_t symbol_map[] = {
    { "space", 0x00000020 },
    { "exclam", 0x00000021 },
    { "quotedbl", 0x00000022 },
    { "numbersign", 0x00000023 },
    { "dollar", 0x00000024 },
    { "percent", 0x00000025 },
    { "ampersand", 0x00000026 },
    { "apostrophe", 0x00000027 },
    { "parenleft", 0x00000028 },
    { "parenright", 0x00000029 },
    { "asterisk", 0x0000002a },
    { "plus", 0x0000002b },
    { "comma", 0x0000002c },
    { "minus", 0x0000002d },
    { "period", 0x0000002e },
    { "slash", 0x0000002f },
    { "zero", 0x00000030 },
    { "one", 0x00000031 },
    { "two", 0x00000032 },
    { "three", 0x00000033 },
    { "four", 0x00000034 },
    { "five", 0x00000035 },
    { "six", 0x00000036 },
    { "seven", 0x00000037 },
    { "eight", 0x00000038 },
    { "nine", 0x00000039 },
    { "colon", 0x0000003a },
    { "semicolon", 0x0000003b },
    { "less", 0x0000003c },
    { "equal", 0x0000003d },
    { "greater", 0x0000003e },
    { "question", 0x0000003f },
    { "at", 0x00000040 },
    { "bracketleft", 0x0000005b },
    { "backslash", 0x0000005c },
    { "bracketright", 0x0000005d },
    { "asciicircum", 0x0000005e },
    { "underscore", 0x0000005f },
    { "grave", 0x00000060 },
    { "braceleft", 0x0000007b },
    { "bar", 0x0000007c },
    { "braceright", 0x0000007d },
    { "asciitilde", 0x0000007e },
    { "nobreakspace", 0x000000a0 },
    { "exclamdown", 0x000000a1 },
    { "cent", 0x000000a2 },
    { "sterling", 0x000000a3 },
    { "currency", 0x000000a4 },
    { "yen", 0x000000a5 },
    { "brokenbar", 0x000000a6 },
    { "section", 0x000000a7 },
    { "diaeresis", 0x000000a8 },
    { "copyright", 0x000000a9 },
    { "ordfeminine", 0x000000aa },
    { "guillemotleft", 0x000000ab },
    { "notsign", 0x000000ac },
    { "hyphen", 0x000000ad },
    { "registered", 0x000000ae },
    { "macron", 0x000000af },
    { "degree", 0x000000b0 },
    { "plusminus", 0x000000b1 },
    { "twosuperior", 0x000000b2 },
    { "threesuperior", 0x000000b3 },
    { "acute", 0x000000b4 },
    { "micro", 0x000000b5 },
    { "mu", 0x000000b5 },
    { "paragraph", 0x000000b6 },
    { "periodcentered", 0x000000b7 },
    { "cedilla", 0x000000b8 },
    { "onesuperior", 0x000000b9 },
    { "masculine", 0x000000ba },
    { "guillemotright", 0x000000bb },
    { "onequarter", 0x000000bc },
    { "onehalf", 0x000000bd },
    { "threequarters", 0x000000be },
    { "questiondown", 0x000000bf },
    { "Agrave", 0x000000c0 },
    { "Aacute", 0x000000c1 },
    { "Acircumflex", 0x000000c2 },
    { "Atilde", 0x000000c3 },
    { "Adiaeresis", 0x000000c4 },
    { "Aring", 0x000000c5 },
    { "AE", 0x000000c6 },
    { "Ccedilla", 0x000000c7 },
    { "Egrave", 0x000000c8 },
    { "Eacute", 0x000000c9 },
    { "Ecircumflex", 0x000000ca },
    { "Ediaeresis", 0x000000cb },
    { "Igrave", 0x000000cc },
    { "Iacute", 0x000000cd },
    { "Icircumflex", 0x000000ce },
    { "Idiaeresis", 0x000000cf },
    { "ETH", 0x000000d0 },
    { "Ntilde", 0x000000d1 },
    { "Ograve", 0x000000d2 },
    { "Oacute", 0x000000d3 },
    { "Ocircumflex", 0x000000d4 },
    { "Otilde", 0x000000d5 },
    { "Odiaeresis", 0x000000d6 },
    { "multiply", 0x000000d7 },
    { "Ooblique", 0x000000d8 },
    { "Ugrave", 0x000000d9 },
    { "Uacute", 0x000000da },
    { "Ucircumflex", 0x000000db },
    { "Udiaeresis", 0x000000dc },
    { "Yacute", 0x000000dd },
    { "THORN", 0x000000de },
    { "ssharp", 0x000000df },
    { "agrave", 0x000000e0 },
    { "aacute", 0x000000e1 },
    { "acircumflex", 0x000000e2 },
    { "atilde", 0x000000e3 },
    { "adiaeresis", 0x000000e4 },
    { "aring", 0x000000e5 },
    { "ae", 0x000000e6 },
    { "ccedilla", 0x000000e7 },
    { "egrave", 0x000000e8 },
    { "eacute", 0x000000e9 },
    { "ecircumflex", 0x000000ea },
    { "ediaeresis", 0x000000eb },
    { "igrave", 0x000000ec },
    { "iacute", 0x000000ed },
    { "icircumflex", 0x000000ee },
    { "idiaeresis", 0x000000ef },
    { "eth", 0x000000f0 },
    { "ntilde", 0x000000f1 },
    { "ograve", 0x000000f2 },
    { "oacute", 0x000000f3 },
    { "ocircumflex", 0x000000f4 },
    { "otilde", 0x000000f5 },
    { "odiaeresis", 0x000000f6 },
    { "division", 0x000000f7 },
    { "oslash", 0x000000f8 },
    { "ugrave", 0x000000f9 },
    { "uacute", 0x000000fa },
    { "ucircumflex", 0x000000fb },
    { "udiaeresis", 0x000000fc },
    { "yacute", 0x000000fd },
    { "thorn", 0x000000fe },
    { "ydiaeresis", 0x000000ff },
    { "F1", 0x01000030 },
    { "F2", 0x01000031 },
    { "F3", 0x01000032 },
    { "F4", 0x01000033 },
    { "F5", 0x01000034 },
    { "F6", 0x01000035 },
    { "F7", 0x01000036 },
    { "F8", 0x01000037 },
    { "F9", 0x01000038 },
    { "F10", 0x01000039 },
    { "F11", 0x0100003a },
    { "F12", 0x0100003b },
    { "F13", 0x0100003c },
    { "F14", 0x0100003d },
    { "F15", 0x0100003e },
    { "F16", 0x0100003f },
    { "F17", 0x01000040 },
    { "F18", 0x01000041 },
    { "F19", 0x01000042 },
    { "F20", 0x01000043 },
    { "F21", 0x01000044 },
    { "F22", 0x01000045 },
    { "F23", 0x01000046 },
    { "F24", 0x01000047 },
    { "F25", 0x01000048 },
    { "F26", 0x01000049 },
    { "F27", 0x0100004a },
    { "F28", 0x0100004b },
    { "F29", 0x0100004c },
    { "F30", 0x0100004d },
    { "F31", 0x0100004e },
    { "F32", 0x0100004f },
    { "F33", 0x01000050 },
    { "F34", 0x01000051 },
    { "F35", 0x01000052 },
    { "BackSpace", 0x01000003 },
    { "Tab", 0x01000001 },
    { "Escape", 0x01000000 },
    { "Delete", 0x01000003 },
    { "Return", 0x01000004 },
    { "Break", 0x01ffffff },
    { "Caps_Lock", 0x01000024 },
    { "Num_Lock", 0x01000025 },
    { "Scroll_Lock", 0x01000026 },
    { "Caps_On", 0x01000024 },
    { "Compose", 0x01001120 },
    { "Bare_Num_Lock", 0x01000025 },
    { "Find", 0x01000010 },
    { "Insert", 0x01000006 },
    { "Remove", 0x01000007 },
    { "Select", 0x01000011 },
    { "Prior", 0x01000016 },
    { "Next", 0x01000017 },
    { "Help", 0x01000058 },
    { "Pause", 0x01000008 },
    { "VolumeDown", 0x01000070 },
    { "VolumeUp", 0x01000072 },
    { "MediaTogglePlayPause", 0x01000086 },
    { "MediaPlay", 0x01000080 },
    { "MediaPause", 0x01000085 },
    { "MediaStop", 0x01000081 },
    { "MediaNext", 0x01000083 },
    { "MediaPrevious", 0x01000082 },
    { "AudioForward", 0x01000102 },
    { "AudioRewind", 0x010000c5 },
    { "Camera", 0x01100020 },
    { "CameraFocus", 0x01100021 },
    { "Call", 0x01100004 },
    { "Hangup", 0x01100005 },
    { "ToggleCallHangup", 0x01100007 },
    { "VoiceDial", 0x01100008 },
    { "LastNumberRedial", 0x01100009 },
    { "KP_0", 0x20000030 },
    { "KP_1", 0x20000031 },
    { "KP_2", 0x20000032 },
    { "KP_3", 0x20000033 },
    { "KP_4", 0x20000034 },
    { "KP_5", 0x20000035 },
    { "KP_6", 0x20000036 },
    { "KP_7", 0x20000037 },
    { "KP_8", 0x20000038 },
    { "KP_9", 0x20000039 },
    { "KP_Add", 0x2000002b },
    { "KP_Subtract", 0x2000002d },
    { "KP_Multiply", 0x2000002a },
    { "KP_Divide", 0x2000002f },
    { "KP_Enter", 0x21000005 },
    { "KP_Comma", 0x2000002c },
    { "KP_Period", 0x2000002e },
    { "KP_MinPlus", 0x200000b1 },
    { "dead_grave", 0x01001250 },
    { "dead_acute", 0x01001251 },
    { "dead_circumflex", 0x01001252 },
    { "dead_tilde", 0x01001253 },
    { "dead_diaeresis", 0x01001257 },
    { "dead_cedilla", 0x0100125b },
    { "Down", 0x01000015 },
    { "Left", 0x01000012 },
    { "Right", 0x01000014 },
    { "Up", 0x01000013 },
    { "Shift", 0x01000020 },
    { "AltGr", 0x01001103 },
    { "Control", 0x01000021 },
    { "Alt", 0x01000023 },
    { "ShiftL", 0x01000020 },
    { "ShiftR", 0x01000020 },
    { "CtrlL", 0x01000021 },
    { "CtrlR", 0x01000021 },
};
// clang-format on

// clang-format off
const symbol_dead_unicode_t symbol_dead_unicode[] = {
    { 0x01001250, 0x0060 },
    { 0x01001251, 0x0027 },
    { 0x01001252, 0x005e },
    { 0x01001253, 0x007e },
    { 0x01001257, 0x0022 },
    { 0x0100125b, 0x002c },
};
// clang-format on

const symbol_system_t symbol_system[] = {
    { "Decr_Console", SystemConsolePrevious },
    { "Incr_Console", SystemConsoleNext },
    { "Boot", SystemReboot },
    { "ZvZap", SystemZap },
};

// Unlike the tables above, this one gets no NameKeys array beside it. Its bound comes from its two
// rows, and the check at the end of the file compares that bound with symbol_void_size.
const std::string_view symbol_void[] = {
    "VoidSymbol",
    "nul",
};

namespace {

// Builds a key array for any table by reading one string_view member, given as a pointer to
// member, from each row in order, so key[i] always belongs to row i. Rows is deduced from the
// array reference, so this works only where the definition with its real bound is visible, as it
// is here. Being constexpr, the keys are computed at compile time.
template <typename Row, std::size_t Rows>
constexpr NameKeys<Rows> keysOf(const Row (&rows)[Rows], std::string_view Row::*name,
                                 bool fold = false)
{
    // The braces zero the whole padded array, so the slots past the last row hold 0. In a constant
    // expression every element must be initialised anyway. For example, modifier_map has 10 rows,
    // so block is (10+7)/8*8 = 16 and key has (10+15)/16*16 = 16 slots, of which slots 10 to 15
    // stay 0.
    NameKeys<Rows> keys{};
    // Only the first Rows slots are written. fold is passed through unchanged, so one call can
    // build folded keys and another unfolded ones.
    for (std::size_t i = 0; i < Rows; ++i)
        keys.key[i] = nameKey(rows[i].*name, fold);
    // The result is a plain aggregate, so it can initialise the constexpr key tables below.
    return keys;
}

} // namespace

// The modifier words are compared as lower-case letters.
static_assert([] {
    // A folded key ORs 0x20 into each byte. That leaves a lower-case letter unchanged and turns
    // its capital into it, so a row written in lower case has the same key as the word in any
    // letter case. The rows must therefore hold only lower-case letters, and this check walks
    // every byte of every modifier word at compile time.
    for (const modifier_map_t &row : modifier_map) {
        for (const char c : row.symbol) {
            // Any byte outside 'a' to 'z' makes the lambda return false, and the static_assert
            // then stops the build. For example, a row "shift_l" would fail on '_', and "Shift"
            // would fail on 'S'. An empty word would pass, since it has no bytes to check.
            if (c < 'a' || c > 'z')
                return false;
        }
    }
    // Reached only when every byte of every row is a lower-case letter.
    return true;
}());

// Only the modifier keys are folded. 'S' (0x53) | 0x20 gives 0x73, 's', so "Shift", "SHIFT" and
// "shift" all get the key of the row "shift".
constexpr NameKeys<modifier_map_size> modifier_map_keys = keysOf(modifier_map, &modifier_map_t::symbol, true);
// The synonyms are keyed by from, the word a keymap line writes, not by the name it stands for.
// The keys are built without fold, so the raw bytes go into them. With 31 rows, block is 32 and
// the array has 32 slots, one of them padding.
constexpr NameKeys<symbol_synonyms_size> symbol_synonyms_keys =
    keysOf(symbol_synonyms, &symbol_synonyms_t::from);
// With 248 rows, block is 64 and the key array has (248+63)/64*64 = 256 slots. Slots 248 to 255
// are padding that the scan never reads as rows.
constexpr NameKeys<symbol_map_size> symbol_map_keys = keysOf(symbol_map, &symbol_map_t::symbol);

} // namespace keyconv::symbols

// A missing or extra row must not compile.
static_assert(std::size(keyconv::symbols::modifier_map) == keyconv::symbols::modifier_map_size);
// std::size needs the complete array type, which exists only here, after the definitions. The
// header's extern declarations have no bound. These checks sit outside the namespace, so every
// name is fully qualified.
static_assert(std::size(keyconv::symbols::symbol_synonyms) == keyconv::symbols::symbol_synonyms_size);
// Adding or dropping a symbol row without also changing symbol_map_size from 248 stops the build
// here.
static_assert(std::size(keyconv::symbols::symbol_map) == keyconv::symbols::symbol_map_size);
// There is one row for each of the six dead_ names in symbol_map, each pairing that name's Zv code
// with a character. A new dead key needs a row in both tables.
static_assert(std::size(keyconv::symbols::symbol_dead_unicode) == keyconv::symbols::symbol_dead_unicode_size);
// Only the four named system keys are rows. The Console_N words are formed from console_prefix and
// a number, and have no rows.
static_assert(std::size(keyconv::symbols::symbol_system) == keyconv::symbols::symbol_system_size);
// symbol_void holds exactly the two names counted by symbol_void_size, which symbollist.cpp also
// uses as its loop bound.
static_assert(std::size(keyconv::symbols::symbol_void) == keyconv::symbols::symbol_void_size);
