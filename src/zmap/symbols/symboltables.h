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

// Beside each table that is searched by name, a key per row made from the
// row's name by nameKey(): a 16-bit digest of its length and its first,
// middle and last byte. Names with different keys differ, so a scan compares
// one small word per row and looks at the bytes of a name only where the
// key agrees. The keys are padded to whole blocks of eight (small tables) to
// 64 (large ones), so that a block can be compared at once; the rows past
// the table's end are never looked at.
template <std::size_t Rows>
struct NameKeys {
    static constexpr std::size_t block = Rows <= 16 ? (Rows + 7) / 8 * 8 : Rows <= 32 ? 32 : 64;
    alignas(16) uint16_t key[(Rows + block - 1) / block * block];
};

// The key of `name`. With `fold`, bytes that differ only in bit 0x20 give
// the same key, so that words that are equal once their capitals are lowered
// have equal keys (the modifier words are found in any letter case).
constexpr uint16_t nameKey(std::string_view name, bool fold = false)
{
    const std::size_t size = name.size();
    if (size == 0)
        return 0;
    const uint32_t folded = fold ? 0x20 : 0;
    const auto byte = [&](std::size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(name[i])) | folded;
    };
    const uint32_t packed = static_cast<uint32_t>(size) ^ byte(0) << 8 ^ byte(size / 2) << 16
                            ^ byte(size - 1) << 24;
    // A multiplicative hash: its upper half depends on every bit packed.
    return static_cast<uint16_t>((packed * 0x9e3779b1u) >> 16);
}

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

extern const NameKeys<modifier_map_size> modifier_map_keys;
extern const NameKeys<symbol_synonyms_size> symbol_synonyms_keys;
extern const NameKeys<symbol_map_size> symbol_map_keys;

} // namespace keyconv::symbols
