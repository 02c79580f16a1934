// SPDX-License-Identifier: MIT
#pragma once
// The smallest complete model and what both writers must make of it: one
// mapping (key code 1, no character, the Escape key code 0x01000000, plain
// set) and one compose rule ('`' + 'a' = U+00E0). Shared by the writer tests
// (model built directly) and the driver tests (model read from a keymap).

#include <initializer_list>
#include <string>

namespace examples {

// A keymap source that reads into exactly that model.
inline const std::string kExampleKmap = "keymaps 0\nkeycode 1 = Escape\ncompose '`' 'a' to '\xe0'\n";

inline std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

// 16-byte header, one 12-byte mapping record, one 6-byte compose record.
inline const std::string kExampleZmap = bytes({
    0x5A, 0x4D, 0x41, 0x50, // magic "ZMAP"
    0x00, 0x00, 0x00, 0x01, // version 1
    0x00, 0x00, 0x00, 0x01, // one mapping record
    0x00, 0x00, 0x00, 0x01, // one compose record
    0x00, 0x01,             // keycode 1
    0xFF, 0xFF,             // unicode: none
    0x01, 0x00, 0x00, 0x00, // zvcode
    0x00,                   // modifiers
    0x00,                   // flags
    0x00, 0x00,             // special
    0x00, 0x60,             // first
    0x00, 0x61,             // second
    0x00, 0xE0,             // result
});

inline const std::string kExampleHeader =
    "#ifndef ZEVDEVKEYBOARDHANDLER_DEFAULTMAP_H\n"
    "#define ZEVDEVKEYBOARDHANDLER_DEFAULTMAP_H\n"
    "\n"
    "const ZKeyboardMap::Mapping ZEvdevKeyboardHandler::s_keymap_default[] = {\n"
    "    {   1, 0xffff, 0x01000000, 0x00, 0x00, 0x0000 },\n"
    "};\n"
    "\n"
    "const ZKeyboardMap::Composing ZEvdevKeyboardHandler::s_keycompose_default[] = {\n"
    "    { 0x0060, 0x0061, 0x00e0 },\n"
    "};\n"
    "\n"
    "#endif\n";

} // namespace examples
