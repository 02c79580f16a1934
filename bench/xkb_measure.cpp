// SPDX-License-Identifier: MIT
// Measures a zmap against the XKB layout it stands for, for the comparison
// of xkb2zmap with `ckbcomp | keyconv` and for the per-family table
// (bench/xkb2zmap.sh). libxkbcommon answers what the layout types.
//
//   xkb_measure LAYOUT VARIANT ZMAP
//
// prints one tab-separated line:
//   typing%  cells  caps  console  keypad  capital  records  compose  family
// typing%: of the characters (and dead keys) that the alphanumeric keys give
//          with plain, Shift, AltGr and Shift+AltGr (the physical left Shift
//          and right Alt keys, as the zmap's records of those keys make
//          them modifiers), the share the zmap gives the same;
// caps:    1 when the Caps Lock key is there and the plain record of every
//          alphanumeric key has the letter flag exactly where Caps Lock
//          changes what the key gives;
// console: 1 when Ctrl+Alt+F1 switches to console 1;
// keypad:  1 when keypad 1 has records with Control and with AltGr;
// capital: 1 when every ASCII letter has its capital's key code, 0 when one
//          has not, 2 for a layout without ASCII letters;
// family:  the script of the letters of the plain layout.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <xkbcommon/xkbcommon.h>

#include "keyboardmap.h"
#include "platform/file.h"
#include "xkbdata.h"

using namespace ZKeyboardMap;

namespace {

const Mapping *findRecord(const Zmap &z, uint16_t key, uint8_t set)
{
    for (const Mapping &m : z.keymap)
        if (m.keycode == key && m.modifiers == set)
            return &m;
    return nullptr;
}

// Unicode blocks by writing system, first match wins.
struct script_range_t {
    uint32_t first;
    uint32_t last;
    const char *family;
};
const script_range_t script_ranges[] = {
    {0x0000, 0x024f, "Latin"},
    {0x1e00, 0x1eff, "Latin"},
    {0x0370, 0x03ff, "Greek"},
    {0x0400, 0x052f, "Cyrillic"},
    {0x0530, 0x058f, "Armenian, Georgian"},
    {0x10a0, 0x10ff, "Armenian, Georgian"},
    {0x0590, 0x07bf, "Hebrew, Arabic, Syriac, Thaana"},
    {0x0900, 0x0dff, "Indic"},
    {0x0e00, 0x109f, "Southeast Asian, Tibetan"},
    {0x1780, 0x17ff, "Southeast Asian, Tibetan"},
    {0x1200, 0x139f, "Ethiopic"},
    {0x1100, 0x11ff, "East Asian"},
    {0x3000, 0x9fff, "East Asian"},
    {0xac00, 0xd7af, "East Asian"},
};

const char *scriptOf(uint32_t c)
{
    for (const script_range_t &r : script_ranges) {
        if (c >= r.first && c <= r.last)
            return r.family;
    }
    return "Other";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: xkb_measure LAYOUT VARIANT ZMAP\n");
        return 1;
    }
    std::string bytes;
    keyconv::InputFile in(argv[3]);
    Zmap z;
    bool read = in.open();
    for (std::string piece; read && !in.atEnd() && in.readLine(piece);)
        bytes += piece;
    if (!read || in.hasError() || !loadZmap(bytes, z)) {
        std::printf("0\t0\t0\t0\t0\t0\t0\t0\tnone\n");
        return 0;
    }
    xkb2zmap::LibraryLog log;
    auto context = xkb2zmap::makeContext(xkb2zmap::systemXkbRoot(), log);
    auto keymap = xkb2zmap::compileNames(context.get(), {"pc105", argv[1], argv[2], ""});
    if (!keymap)
        return 2;

    constexpr uint16_t LeftShift = 42, RightAlt = 100;
    const Mapping *shift = findRecord(z, LeftShift, 0);
    const Mapping *ralt = findRecord(z, RightAlt, 0);
    const uint8_t shift_set = shift && (shift->flags & IsModifier) ? uint8_t(shift->special) : 0xff;
    const uint8_t ralt_set = ralt && (ralt->flags & IsModifier) ? uint8_t(ralt->special) : 0xff;

    std::vector<uint16_t> keys;
    for (uint16_t k : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                       25, 26, 27, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 43, 44, 45, 46,
                       47, 48, 49, 50, 51, 52, 53, 57, 86})
        keys.push_back(k);
    int cells = 0, same = 0;
    std::map<std::string, int> scripts;
    const xkb_mod_index_t lock_index = xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_CAPS);
    const xkb_mod_mask_t lock = lock_index == XKB_MOD_INVALID ? 0 : 1u << lock_index;
    bool letters_ok = true;
    int capital = 2;
    for (uint16_t key : keys) {
        xkb_state *plain = xkb_state_new(keymap.get());
        const xkb_keysym_t unlocked = xkb_state_key_get_one_sym(plain, key + 8u);
        const uint32_t plain_character = xkb_state_key_get_utf32(plain, key + 8u);
        xkb_state_update_mask(plain, 0, 0, lock, 0, 0, 0);
        const bool letter = xkb_state_key_get_one_sym(plain, key + 8u) != unlocked;
        xkb_state_unref(plain);
        const Mapping *record = findRecord(z, key, 0);
        if (record && letter != ((record->flags & IsLetter) != 0))
            letters_ok = false;
        if (plain_character >= 'a' && plain_character <= 'z') {
            const bool ok = record && (record->zvcode & 0x01ffffff) == plain_character - 0x20;
            capital = (capital != 0 && ok) ? 1 : 0;
        }
        for (int combination = 0; combination < 4; ++combination) {
            xkb_state *state = xkb_state_new(keymap.get());
            unsigned set = 0;
            bool reachable = true;
            if (combination & 1) {
                xkb_state_update_key(state, LeftShift + 8u, XKB_KEY_DOWN);
                set |= shift_set;
                reachable = reachable && shift_set != 0xff;
            }
            if (combination & 2) {
                xkb_state_update_key(state, RightAlt + 8u, XKB_KEY_DOWN);
                set |= ralt_set;
                reachable = reachable && ralt_set != 0xff;
            }
            const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, key + 8u);
            const uint32_t c = xkb_state_key_get_utf32(state, key + 8u);
            xkb_state_unref(state);
            const bool dead = keysym >= 0xfe50 && keysym <= 0xfe62;
            if (!dead && (c < 0x20 || c > 0xffff))
                continue;
            ++cells;
            if (combination == 0 && !dead && key >= 16 && key <= 50)
                ++scripts[scriptOf(c)];
            const Mapping *m = reachable ? findRecord(z, key, uint8_t(set)) : nullptr;
            if (m && (dead ? (m->flags & IsDead) != 0 : m->unicode == c))
                ++same;
        }
    }
    std::string family = "Other";
    int best = 0;
    for (const auto &[name, count] : scripts) {
        if (count > best) {
            best = count;
            family = name;
        }
    }
    const Mapping *caps = findRecord(z, 58, 0);
    const Mapping *f1 = findRecord(z, 59, ModControl | ModAlt);
    const bool caps_ok = caps && (caps->zvcode & 0x01ffffff) == 0x01000024 && letters_ok;
    const bool console_ok = f1 && (f1->flags & IsSystem) && f1->special == SystemConsoleFirst;
    const bool keypad_ok = findRecord(z, 79, ModControl) && findRecord(z, 79, ModAltGr);
    std::printf("%.1f\t%d\t%d\t%d\t%d\t%d\t%zu\t%zu\t%s\n", cells ? 100.0 * same / cells : 0.0,
                cells, int(caps_ok), int(console_ok), int(keypad_ok), capital,
                z.keymap.size(), z.keycompose.size(), family.c_str());
    return 0;
}
