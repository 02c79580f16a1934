// SPDX-License-Identifier: MIT
#pragma once
// The constant vocabulary tables read by the symbol resolver.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "keyboardmap.h"

namespace keyconv::symbols {

struct modifier_map_t {
    std::string_view symbol;   // lower-case modifier word
    uint8_t modifier;          // keymap modifier bits (ZKeyboardMap::Modifiers)
    uint32_t zvmodifier;       // modifier bit carried inside a Zv key code
};

struct symbol_synonyms_t {
    std::string_view from;
    std::string_view to;
};

struct symbol_map_t {
    std::string_view symbol;
    uint32_t zvcode;
};

// A system key named by a word of its own.
struct symbol_system_t {
    std::string_view symbol;
    uint16_t code;             // ZKeyboardMap::System
};

struct symbol_dead_unicode_t {
    uint32_t dead;
    uint16_t unicode;
};

inline constexpr std::size_t modifier_map_size = 10;
inline constexpr std::size_t symbol_synonyms_size = 31;
inline constexpr std::size_t symbol_map_size = 248;
inline constexpr std::size_t symbol_dead_unicode_size = 6;
inline constexpr std::size_t symbol_system_size = 4;
inline constexpr std::size_t symbol_void_size = 2;

// "Console_" followed by a console number 1..128 switches to that console.
inline constexpr std::string_view console_prefix = "Console_";

// Declared without a bound: the definitions take theirs from their rows, so
// that the size checks beside them see a missing row as well as an extra one
// (a bound given here would pad a short table with empty rows). Loop to the
// size constants.
extern const modifier_map_t modifier_map[];
extern const symbol_synonyms_t symbol_synonyms[];
extern const symbol_map_t symbol_map[];
extern const symbol_dead_unicode_t symbol_dead_unicode[];
extern const symbol_system_t symbol_system[];
// The symbols that leave a key without key and character.
extern const std::string_view symbol_void[];

} // namespace keyconv::symbols
