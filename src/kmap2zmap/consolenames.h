// SPDX-License-Identifier: MIT
#pragma once
// The console's names for characters where they differ from libxkbcommon's
// keysym names, and the names of the console's actions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kmap2zmap {

// A character name of the console and the keysym (a libxkbcommon name, or
// U followed by the code point) of the character it stands for.
struct console_name_t {
    std::string_view name;
    std::string_view keysym;
};
extern const console_name_t console_names[];
extern const std::size_t console_names_size;
// The keysym of the console's name `name`, if it is one of console_names.
std::optional<std::string_view> consoleNameKeysym(std::string_view name);

// The console's action codes: the type in the high byte, the number within
// the type in the low byte.
inline constexpr uint8_t ActionLatin = 0x00;
inline constexpr uint8_t ActionPad = 0x03;
inline constexpr uint8_t ActionDead = 0x04;
inline constexpr uint8_t ActionMeta = 0x08;
inline constexpr uint8_t ActionLetter = 0x0b;
inline constexpr uint8_t ActionDeadCharacter = 0x0d;

// The action code of a console action name (F36, Hex_A, Show_Memory,
// dead_kcaron, Meta_Control_a, Linefeed, ...), or nullopt. The names of
// printable characters are not actions here.
std::optional<uint16_t> actionCode(std::string_view name);

// Whether an action without a Zv key is one that only the console itself
// has a use for: its diagnostics, scrollback, signals and switch history,
// its entry of characters by their number, and function keys beyond those
// a zmap names, which on the console send only strings a keymap defines.
bool isConsoleOnly(uint16_t code);

// The name of an action code of the types with names (function keys,
// special, keypad, dead keys, consoles, cursor, shift, ASCII, locks, sticky
// shifts, braille); empty for any other.
std::string actionName(uint16_t code);

// The console's name of a control character (0x00..0x1f, 0x7f): nul,
// Control_a, BackSpace, Tab, Linefeed, Escape, Delete, ...
std::string_view controlName(uint8_t byte);

} // namespace kmap2zmap
