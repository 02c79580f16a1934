// SPDX-License-Identifier: MIT
// Validation of zmap files: what --check reports, with byte offsets.
#include <cstdarg>
#include <cstdio>

#include "model/format.h"
#include "reader.h"
#include "zmapdump.h"

namespace zmapdump {

using namespace ZKeyboardMap;
namespace format = keyconv::format;

namespace {

// Offsets of the fields inside a mapping record.
constexpr uint64_t KeycodeField = 0, UnicodeField = 2, ZvcodeField = 4, FlagsField = 9,
                   SpecialField = 10;

// A system code is a console number from SystemConsoleFirst through SystemConsoleLast, or one of
// the four named codes: previous console, next console, reboot and zap.
bool isSystemCode(uint16_t special)
{
    return (special >= SystemConsoleFirst && special <= SystemConsoleLast)
           || special == SystemConsolePrevious || special == SystemConsoleNext
           || special == SystemReboot || special == SystemZap;
}

// True when `special` is exactly one set bit no higher than ModCtrlR. Zero is excluded on its own,
// since 0 & (0 - 1) is also 0. For 6, 6 & 5 is 4, which is not zero, so the two-bit value is
// rejected.
bool isOneModifierBit(uint16_t special)
{
    return special != 0 && special <= ModCtrlR && (special & (special - 1)) == 0;
}

// The key itself: a Latin-1 character's code, or a code from the first key
// without a character up to the no-key value.
bool isKnownKey(uint32_t zvcode)
{
    // The added and unknown bits are stripped first, so a shifted or keypad key is judged by its
    // key alone.
    const uint32_t key = zvcode & ~(format::ZvAddedBits | format::ZvUnknownBits);
    return (key >= format::FirstLatin1Key && key <= format::LastLatin1Key)
           || (key >= format::FirstSpecialKey && key <= format::NoKey);
}

} // namespace

// Formats into a 256-byte buffer, so longer text is cut to 255 characters. vsnprintf returns the
// length it would have written, hence the min. A negative result, meaning a formatting error,
// gives an empty string.
std::string formatText(const char *fmt, ...)
{
    char buf[256];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return std::string(buf, n < 0 ? 0 : std::min<std::size_t>(std::size_t(n), sizeof buf - 1));
}

// Each problem is placed at the record's byte offset plus the offset of its field. For index 2 and
// the flags field, that is ZmapHeaderSize + 2 * ZmapMappingSize + 9. `previous` is the record just
// before this one in the file, or null for the first record.
void checkMapping(const Mapping &m, const Mapping *previous, std::size_t index,
                  ProblemList &problems)
{
    const uint64_t at = ZmapHeaderSize + index * ZmapMappingSize;
    // The text is only made for a problem that is kept: `what` makes it.
    const auto report = [&](uint64_t field, auto what) {
        problems.add(at + field,
                     [&] { return "mapping record " + std::to_string(index + 1) + ": " + what(); });
    };
    if (m.keycode < format::MinKeycode || m.keycode > format::MaxKeycode)
        report(KeycodeField, [&] {
            return formatText("key code %u is out of range %u..%u", unsigned(m.keycode),
                              unsigned(format::MinKeycode), unsigned(format::MaxKeycode));
        });
    if (m.zvcode == format::NoKey && m.unicode == format::NoCharacter)
        report(UnicodeField, [&] {
            return formatText("gives neither a character nor a key (unicode 0x%04x, Zv key code "
                              "0x%08x)",
                              unsigned(format::NoCharacter), unsigned(format::NoKey));
        });
    // Unknown bits are tested first, and the known-key test runs only without them. A record
    // therefore gets at most one Zv key code problem.
    if (m.zvcode & format::ZvUnknownBits)
        report(ZvcodeField, [&] {
            return formatText("Zv key code 0x%08x has unknown bits 0x%08x", unsigned(m.zvcode),
                              unsigned(m.zvcode & format::ZvUnknownBits));
        });
    else if (!isKnownKey(m.zvcode))
        report(ZvcodeField, [&] {
            return formatText("Zv key code 0x%08x is no key: its code lies outside "
                              "0x%02x..0x%02x and 0x%08x..0x%08x",
                              unsigned(m.zvcode), unsigned(format::FirstLatin1Key),
                              unsigned(format::LastLatin1Key), unsigned(format::FirstSpecialKey),
                              unsigned(format::NoKey));
        });
    if (m.flags & ~format::KnownFlags)
        report(FlagsField, [&] {
            return formatText("flags 0x%02x have unknown bits 0x%02x", unsigned(m.flags),
                              unsigned(m.flags & ~format::KnownFlags));
        });
    // The checks that flags and special agree form one if-else chain, so only the first mismatch
    // found is reported for a record.
    const bool modifier = m.flags & IsModifier;
    const bool system = m.flags & IsSystem;
    if (modifier && system)
        report(FlagsField, [&] {
            return formatText("flags 0x%02x make the key both a modifier and a system key",
                              unsigned(m.flags));
        });
    else if (modifier && !isOneModifierBit(m.special))
        report(SpecialField, [&] {
            return formatText("special 0x%04x of a modifier key is not one modifier bit",
                              unsigned(m.special));
        });
    else if (system && !isSystemCode(m.special))
        report(SpecialField, [&] {
            return formatText("special 0x%04x of a system key is not a system code",
                              unsigned(m.special));
        });
    else if (!modifier && !system && m.special != 0)
        report(SpecialField, [&] {
            return formatText("special 0x%04x is set on a key that is neither a modifier nor a "
                              "system key",
                              unsigned(m.special));
        });
    // Records must rise strictly by operator<. After a record that is smaller, neither order holds
    // only when the two are equal, which is reported as a repeat of the same key code and modifier
    // set.
    if (!previous || *previous < m)
        return;
    if (m < *previous)
        report(0, [&] {
            return formatText("out of order: key code %u with modifier set 0x%02x follows key "
                              "code %u with modifier set 0x%02x",
                              unsigned(m.keycode), unsigned(m.modifiers),
                              unsigned(previous->keycode), unsigned(previous->modifiers));
        });
    else
        report(0, [&] {
            return formatText("key code %u with modifier set 0x%02x again (as in the record "
                              "before)",
                              unsigned(m.keycode), unsigned(m.modifiers));
        });
}

// Compose records start after all `mapping_count` mapping records. Each field is two bytes, so
// field f sits at at + 2 * f. For example, with 10 mappings the second field of the first rule is
// at ZmapHeaderSize + 10 * ZmapMappingSize + 2. Each field holding NoCharacter is reported
// separately.
void checkCompose(const Composing &c, std::size_t index, uint32_t mapping_count,
                  ProblemList &problems)
{
    const uint64_t at = ZmapHeaderSize + uint64_t(mapping_count) * ZmapMappingSize
                        + index * ZmapComposingSize;
    static const char *const field_names[] = {"first", "second", "result"};
    const uint16_t fields[] = {c.first, c.second, c.result};
    for (std::size_t f = 0; f < 3; ++f) {
        if (fields[f] != format::NoCharacter)
            continue;
        problems.add(at + 2 * f, [&] {
            return formatText("compose record %zu: %s character is 0x%04x (no character)",
                              index + 1, field_names[f], unsigned(format::NoCharacter));
        });
    }
}

// Runs the reader over a copy of the bytes to the end of the file. Compose records are read in
// batches of 4096 and thrown away, so only the reader's own problem comes back. Mappings are read
// only after a good header.
std::vector<Problem> checkHeader(std::string_view bytes)
{
    keyconv::MemoryDevice source{std::string(bytes)};
    ZmapReader reader(source, bytes.size());
    std::vector<Mapping> keymap;
    std::vector<Composing> compose;
    if (reader.readHeader() && reader.readMappings(keymap))
        while (reader.readCompose(compose, 4096))
            compose.clear();
    if (reader.problem())
        return {*reader.problem()};
    return {};
}

// Mapping records are checked in file order, each against the one before it, and compose records
// after them. The mapping count is narrowed to 32 bits for the compose offsets.
std::vector<Problem> checkRecords(const Zmap &zmap)
{
    ProblemList problems;
    for (std::size_t i = 0; i < zmap.keymap.size(); ++i)
        checkMapping(zmap.keymap[i], i ? &zmap.keymap[i - 1] : nullptr, i, problems);
    for (std::size_t i = 0; i < zmap.keycompose.size(); ++i)
        checkCompose(zmap.keycompose[i], i, static_cast<uint32_t>(zmap.keymap.size()), problems);
    return problems.kept();
}

} // namespace zmapdump
