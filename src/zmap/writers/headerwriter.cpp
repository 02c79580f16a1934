// SPDX-License-Identifier: MIT
// The compiled-in default keymap of the evdev keyboard handler, as C++ source.
#include "writers/headerwriter.h"

#include <cstdint>
#include <string>

#include "platform/textstream.h"

namespace keyconv {

namespace {

// The rows are formatted here rather than by printf, which costs more than
// all the rest of a run; the text is that of the printf formats given at
// each row.

// "%0Nx" with N the field's width in hexadecimal digits, which no value of
// the field exceeds.
template <typename Field> void appendHex(std::string &out, Field value)
{
    constexpr int digits = 2 * sizeof(Field);
    char text[digits];
    auto v = static_cast<uint32_t>(value);
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = "0123456789abcdef"[v & 0xf];
        v >>= 4;
    }
    out.append(text, digits);
}

// ", 0x%0Nx": a field after the first.
template <typename Field> void appendNextHex(std::string &out, Field value)
{
    out += ", 0x";
    appendHex(out, value);
}

// "%3d" of a value that is not negative.
void appendDecimal3(std::string &out, unsigned value)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (n < 3)
        out.append(static_cast<std::size_t>(3 - n), ' ');
    while (n > 0)
        out += digits[--n];
}

// "    { %3d, 0x%04x, 0x%08x, 0x%02x, 0x%02x, 0x%04x },\n"
void appendRow(std::string &out, const ZKeyboardMap::Mapping &m)
{
    out += "    { ";
    appendDecimal3(out, m.keycode);
    appendNextHex(out, m.unicode);
    appendNextHex(out, m.zvcode);
    appendNextHex(out, m.modifiers);
    appendNextHex(out, m.flags);
    appendNextHex(out, m.special);
    out += " },\n";
}

// "    { 0x%04x, 0x%04x, 0x%04x },\n"
void appendRow(std::string &out, const ZKeyboardMap::Composing &c)
{
    out += "    { 0x";
    appendHex(out, c.first);
    appendNextHex(out, c.second);
    appendNextHex(out, c.result);
    out += " },\n";
}

// Writes one row per record, gathered into pieces of about 64 KB.
template <typename Record> void writeRows(TextStream &ts, const std::vector<Record> &records)
{
    constexpr std::size_t Piece = std::size_t(64) * 1024;
    std::string rows;
    rows.reserve(Piece + 128);
    for (const Record &record : records) {
        appendRow(rows, record);
        if (rows.size() >= Piece) {
            ts.write(rows);
            rows.clear();
        }
    }
    if (!rows.empty())
        ts.write(rows);
}

// The header text around the rows; `compose_rows` writes the compose rows.
template <typename ComposeRows>
bool writeHeader(ByteDevice &out, const std::vector<ZKeyboardMap::Mapping> &keymap,
                 ComposeRows compose_rows)
{
    TextStream ts(out);
    ts.write("#ifndef ZEVDEVKEYBOARDHANDLER_DEFAULTMAP_H");
    ts.endLine();
    ts.write("#define ZEVDEVKEYBOARDHANDLER_DEFAULTMAP_H");
    ts.endLine();
    ts.endLine();
    ts.write("const ZKeyboardMap::Mapping ZEvdevKeyboardHandler::s_keymap_default[] = {");
    ts.endLine();
    writeRows(ts, keymap);
    ts.write("};");
    ts.endLine();
    ts.endLine();
    ts.write("const ZKeyboardMap::Composing ZEvdevKeyboardHandler::s_keycompose_default[] = {");
    ts.endLine();
    compose_rows(ts);
    ts.write("};");
    ts.endLine();
    ts.endLine();
    ts.write("#endif");
    ts.endLine();
    return ts.ok();
}

} // namespace

bool writeDefaultKeymapHeader(ByteDevice &out, const std::vector<ZKeyboardMap::Mapping> &keymap,
                              const std::vector<ZKeyboardMap::Composing> &keycompose)
{
    return writeHeader(out, keymap, [&](TextStream &ts) { writeRows(ts, keycompose); });
}

bool writeDefaultKeymapHeader(ByteDevice &out, const std::vector<ZKeyboardMap::Mapping> &keymap,
                              const ComposeBatches &next_compose)
{
    return writeHeader(out, keymap, [&](TextStream &ts) {
        std::vector<ZKeyboardMap::Composing> batch;
        bool more = true;
        while (more && ts.ok()) {
            batch.clear();
            more = next_compose(batch);
            writeRows(ts, batch);
        }
    });
}

} // namespace keyconv
