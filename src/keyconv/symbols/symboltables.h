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

struct symbol_dead_unicode_t {
    uint32_t dead;
    uint16_t unicode;
};

inline constexpr std::size_t modifier_map_size = 10;
inline constexpr std::size_t symbol_synonyms_size = 31;
inline constexpr std::size_t symbol_map_size = 248;
inline constexpr std::size_t symbol_dead_unicode_size = 6;

extern const modifier_map_t modifier_map[modifier_map_size];
extern const symbol_synonyms_t symbol_synonyms[symbol_synonyms_size];
extern const symbol_map_t symbol_map[symbol_map_size];
extern const symbol_dead_unicode_t symbol_dead_unicode[symbol_dead_unicode_size];

} // namespace keyconv::symbols
