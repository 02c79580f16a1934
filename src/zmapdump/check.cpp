// Validation of zmap files: what --check reports, with byte offsets.
#include <cstdio>

#include "zmapdump.h"

namespace zmapdump {

using namespace ZKeyboardMap;

namespace {

constexpr uint16_t MaxKeycode = 0x2ff;
// Key code bits outside the key and its Shift, Control, Alt, Meta and
// keypad bits.
constexpr uint32_t UnknownZvBits = 0xc0000000;
constexpr uint32_t ZvModifierBits = 0x3e000000;
constexpr unsigned KnownFlags = IsDead | IsLetter | IsModifier | IsSystem;

// Offsets of the fields inside a mapping record.
constexpr uint64_t KeycodeField = 0, UnicodeField = 2, ZvcodeField = 4, FlagsField = 9,
                   SpecialField = 10;

std::string format(const char *fmt, auto... args)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

uint32_t bigEndian32(std::string_view bytes, std::size_t at)
{
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

bool isSystemCode(uint16_t special)
{
    return (special >= SystemConsoleFirst && special <= SystemConsoleLast)
           || special == SystemConsolePrevious || special == SystemConsoleNext
           || special == SystemReboot || special == SystemZap;
}

bool isOneModifierBit(uint16_t special)
{
    return special != 0 && special <= ModCtrlR && (special & (special - 1)) == 0;
}

// The key itself: 0x20..0xff types a Latin-1 character, 0x01000000 and up
// (to the no-key value) are keys without one.
bool isKnownKey(uint32_t zvcode)
{
    const uint32_t key = zvcode & ~(ZvModifierBits | UnknownZvBits);
    return (key >= 0x20 && key <= 0xff) || (key >= 0x01000000 && key <= NoKey);
}

void checkMapping(const Mapping &m, std::size_t index, std::vector<Problem> &problems)
{
    const uint64_t at = ZmapHeaderSize + index * ZmapMappingSize;
    const std::string record = "mapping record " + std::to_string(index + 1) + ": ";
    auto report = [&](uint64_t field, const std::string &what) {
        problems.push_back({at + field, record + what});
    };
    if (m.keycode < 1 || m.keycode > MaxKeycode)
        report(KeycodeField, format("key code %u is out of range 1..767", unsigned(m.keycode)));
    if (m.zvcode == NoKey && m.unicode == NoCharacter)
        report(UnicodeField, "gives neither a character nor a key (unicode 0xffff, "
                             "Zv key code 0x01ffffff)");
    if (m.zvcode & UnknownZvBits)
        report(ZvcodeField, format("Zv key code 0x%08x has unknown bits 0x%08x", unsigned(m.zvcode),
                                   unsigned(m.zvcode & UnknownZvBits)));
    else if (!isKnownKey(m.zvcode))
        report(ZvcodeField, format("Zv key code 0x%08x is no key: its code lies outside "
                                   "0x20..0xff and 0x01000000..0x01ffffff",
                                   unsigned(m.zvcode)));
    if (m.flags & ~KnownFlags)
        report(FlagsField, format("flags 0x%02x have unknown bits 0x%02x", unsigned(m.flags),
                                  unsigned(m.flags & ~KnownFlags)));
    const bool modifier = m.flags & IsModifier;
    const bool system = m.flags & IsSystem;
    if (modifier && system)
        report(FlagsField, format("flags 0x%02x make the key both a modifier and a system key",
                                  unsigned(m.flags)));
    else if (modifier && !isOneModifierBit(m.special))
        report(SpecialField, format("special 0x%04x of a modifier key is not one modifier bit",
                                    unsigned(m.special)));
    else if (system && !isSystemCode(m.special))
        report(SpecialField, format("special 0x%04x of a system key is not a system code",
                                    unsigned(m.special)));
    else if (!modifier && !system && m.special != 0)
        report(SpecialField, format("special 0x%04x is set on a key that is neither a modifier "
                                    "nor a system key",
                                    unsigned(m.special)));
}

} // namespace

std::optional<uint64_t> announcedSize(std::string_view bytes)
{
    if (bytes.size() < ZmapHeaderSize || bigEndian32(bytes, 0) != FileMagic
        || bigEndian32(bytes, 4) != ZmapVersion)
        return std::nullopt;
    return ZmapHeaderSize + uint64_t(bigEndian32(bytes, 8)) * ZmapMappingSize
           + uint64_t(bigEndian32(bytes, 12)) * ZmapComposingSize;
}

std::vector<Problem> checkHeader(std::string_view bytes)
{
    if (bytes.empty())
        return {{0, "file is empty"}};
    // A short foreign file is foreign first of all.
    if (bytes.size() >= 4) {
        const uint32_t magic = bigEndian32(bytes, 0);
        if (magic != FileMagic)
            return {{0, format("magic is 0x%08x, not 0x5a4d4150 (\"ZMAP\"): not a zmap file",
                               unsigned(magic))}};
    }
    if (bytes.size() < ZmapHeaderSize)
        return {{bytes.size(), format("file ends after %zu bytes, inside the 16-byte header",
                                      bytes.size())}};
    const uint32_t version = bigEndian32(bytes, 4);
    if (version != ZmapVersion)
        return {{4, format("version is %u; only version 1 is known", unsigned(version))}};
    const uint32_t mappings = bigEndian32(bytes, 8);
    const uint32_t composes = bigEndian32(bytes, 12);
    const uint64_t expected = *announcedSize(bytes);
    const std::string counts = format("%u mapping and %u compose records need %llu bytes",
                                      unsigned(mappings), unsigned(composes),
                                      static_cast<unsigned long long>(expected));
    if (bytes.size() < expected)
        return {{bytes.size(), format("file ends after %zu bytes, but the header's ", bytes.size())
                                   + counts}};
    if (bytes.size() > expected)
        return {{expected, "file goes on after its last record: the header's " + counts}};
    return {};
}

std::vector<Problem> checkRecords(const Zmap &zmap)
{
    std::vector<Problem> problems;
    const std::vector<Mapping> &keymap = zmap.keymap;
    for (std::size_t i = 0; i < keymap.size(); ++i) {
        checkMapping(keymap[i], i, problems);
        if (i == 0)
            continue;
        const Mapping &prev = keymap[i - 1];
        const Mapping &m = keymap[i];
        const uint64_t at = ZmapHeaderSize + i * ZmapMappingSize;
        const std::string record = "mapping record " + std::to_string(i + 1) + ": ";
        if (m.keycode == prev.keycode && m.modifiers == prev.modifiers)
            problems.push_back(
                {at, record + format("key code %u with modifier set 0x%02x again (as in the "
                                     "record before)",
                                     unsigned(m.keycode), unsigned(m.modifiers))});
        else if (m.keycode < prev.keycode
                 || (m.keycode == prev.keycode && m.modifiers < prev.modifiers))
            problems.push_back(
                {at, record + format("out of order: key code %u with modifier set 0x%02x "
                                     "follows key code %u with modifier set 0x%02x",
                                     unsigned(m.keycode), unsigned(m.modifiers),
                                     unsigned(prev.keycode), unsigned(prev.modifiers))});
    }
    const uint64_t compose_start = ZmapHeaderSize + keymap.size() * ZmapMappingSize;
    static const char *const field_names[] = {"first", "second", "result"};
    for (std::size_t i = 0; i < zmap.keycompose.size(); ++i) {
        const Composing &c = zmap.keycompose[i];
        const uint16_t fields[] = {c.first, c.second, c.result};
        for (std::size_t f = 0; f < 3; ++f) {
            if (fields[f] != NoCharacter)
                continue;
            problems.push_back({compose_start + i * ZmapComposingSize + 2 * f,
                                "compose record " + std::to_string(i + 1) + ": " + field_names[f]
                                    + " character is 0xffff (no character)"});
        }
    }
    return problems;
}

} // namespace zmapdump
