// SPDX-License-Identifier: MIT
#pragma once
// Keyboard map records shared between keyconv and the Zv evdev keyboard
// handler that consumes its output. Field order, widths and values are the
// on-disk and compiled-in format; do not change them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datastream.h"

namespace ZKeyboardMap {

// "ZMAP" read as one big-endian number.
const uint32_t FileMagic = 0x5a4d4150;

struct Mapping {
    uint16_t keycode;
    uint16_t unicode;
    uint32_t zvcode;
    uint8_t modifiers;
    uint8_t flags;
    uint16_t special;
};

enum Flags : uint32_t {
    IsDead = 0x01,
    IsLetter = 0x02,
    IsModifier = 0x04,
    IsSystem = 0x08,
};

enum System : uint32_t {
    SystemConsoleFirst = 0x0100,
    SystemConsoleMask = 0x007f,
    SystemConsoleLast = 0x017f,
    SystemConsolePrevious = 0x0180,
    SystemConsoleNext = 0x0181,
    SystemReboot = 0x0200,
    SystemZap = 0x0300,
};

struct Composing {
    uint16_t first;
    uint16_t second;
    uint16_t result;
};

enum Modifiers : uint32_t {
    ModPlain = 0x00,
    ModShift = 0x01,
    ModAltGr = 0x02,
    ModControl = 0x04,
    ModAlt = 0x08,
    ModShiftL = 0x10,
    ModShiftR = 0x20,
    ModCtrlL = 0x40,
    ModCtrlR = 0x80,
};

inline keyconv::DataStream &operator<<(keyconv::DataStream &ds, const Mapping &m)
{
    return ds.putRecord(m.keycode, m.unicode, m.zvcode, m.modifiers, m.flags, m.special);
}

inline keyconv::DataStream &operator<<(keyconv::DataStream &ds, const Composing &c)
{
    return ds.putRecord(c.first, c.second, c.result);
}

inline keyconv::DataStream &operator>>(keyconv::DataStream &ds, Mapping &m)
{
    return ds >> m.keycode >> m.unicode >> m.zvcode >> m.modifiers >> m.flags >> m.special;
}

inline keyconv::DataStream &operator>>(keyconv::DataStream &ds, Composing &c)
{
    return ds >> c.first >> c.second >> c.result;
}

// Sizes of the zmap sections in bytes.
inline constexpr std::size_t ZmapHeaderSize = 16;
inline constexpr std::size_t ZmapMappingSize = 12;
inline constexpr std::size_t ZmapComposingSize = 6;
inline constexpr uint32_t ZmapVersion = 1;

// A zmap file decoded into its two tables.
struct Zmap {
    std::vector<Mapping> keymap;
    std::vector<Composing> keycompose;
};

// Decodes the bytes of a whole zmap file. Checks the magic, the version and
// that the two counts account for exactly the file's size before anything is
// allocated, so a truncated or foreign file cannot cause a huge allocation.
// On failure `error` (if given) says what is wrong.
inline bool loadZmap(std::string_view bytes, Zmap &out, std::string *error = nullptr)
{
    auto fail = [error](const char *why) {
        if (error)
            *error = why;
        return false;
    };
    if (bytes.size() < ZmapHeaderSize)
        return fail("file is shorter than the 16-byte zmap header");
    keyconv::MemoryDevice dev{std::string(bytes)};
    keyconv::DataStream ds(dev);
    uint32_t magic = 0, version = 0, mappings = 0, composes = 0;
    ds >> magic >> version >> mappings >> composes;
    if (magic != FileMagic)
        return fail("bad magic: not a zmap file");
    if (version != ZmapVersion)
        return fail("unsupported zmap version");
    const uint64_t expected = ZmapHeaderSize + uint64_t(mappings) * ZmapMappingSize
                              + uint64_t(composes) * ZmapComposingSize;
    if (expected != bytes.size())
        return fail(expected > bytes.size() ? "file is shorter than its record counts say"
                                            : "file is longer than its record counts say");
    Zmap z;
    z.keymap.resize(mappings);
    z.keycompose.resize(composes);
    for (Mapping &m : z.keymap)
        ds >> m;
    for (Composing &c : z.keycompose)
        ds >> c;
    if (!ds.ok())
        return fail("read past the end of the file");
    out = std::move(z);
    return true;
}

} // namespace ZKeyboardMap
