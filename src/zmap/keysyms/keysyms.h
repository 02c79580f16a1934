// SPDX-License-Identifier: MIT
#pragma once
// What an X keysym means on a zmap. Keys that type no character get the Zv
// key code of the console key with the same meaning, taken from the console
// symbol vocabulary; the names often differ (X Home is the console's Find,
// X Delete its Remove, X Multi_key its Compose), and an X name that matches
// a console name can mean something else (X Find, Select, Break).

#include <cstdint>
#include <optional>
#include <string_view>

#include <xkbcommon/xkbcommon.h>

namespace xkb2zmap {

// The Zv key code of a keysym that stands for a key without a character of
// its own (function, editing, navigation, lock, keypad, media keys), or
// nullopt. Keypad keysyms carry the keypad bit.
std::optional<uint32_t> specialKeyCode(xkb_keysym_t keysym);

// The system code (console switch, zap) of a keysym, or nullopt.
std::optional<uint16_t> systemCode(xkb_keysym_t keysym);

// Dead keys dead_grave..dead_horn: their Zv key code and the character that
// stands for the accent. The six accents that have an ASCII stand-in keep
// it; the others use their spacing form (a combining mark where Unicode has
// no spacing one).
bool isMappedDeadKey(xkb_keysym_t keysym);
// Every dead keysym that xkb2zmap keeps: those above and the ones after
// dead_horn (dead_stroke .. dead_longsolidusoverlay, dead_greek,
// dead_currency, ...), whose Zv key codes follow the same rule beyond the
// console's dead key range and whose characters are stand-ins chosen one
// per keysym (xkb2zmap(1) lists them). deadKeyCode and deadKeyCharacter
// answer for all of them.
bool isDeadKeysym(xkb_keysym_t keysym);
uint32_t deadKeyCode(xkb_keysym_t keysym);
uint16_t deadKeyCharacter(xkb_keysym_t keysym);

// Keypad keysyms, KP_Space..KP_Equal.
bool isKeypadKeysym(xkb_keysym_t keysym);

// Keysyms of keys that no console keyboard has (XF86 media and launcher
// keys, Super, Hyper): their loss is counted, not listed.
bool isWithoutConsole(xkb_keysym_t keysym);

// The Zv key code for a character: ASCII letters take their capital's code,
// other Latin-1 characters their own code point, everything else no key.
uint32_t characterKeyCode(uint32_t character);

// The Zv key code of a console symbol name ("AltGr", "Shift"), NoKey when
// the console vocabulary has none.
uint32_t consoleKeyCode(std::string_view name);

} // namespace xkb2zmap
