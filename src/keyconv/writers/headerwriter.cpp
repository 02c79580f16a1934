// The compiled-in default keymap of the evdev keyboard handler, as C++ source.
#include "writers/headerwriter.h"

#include "platform/textstream.h"

namespace keyconv {

namespace {

// Each field is printed as four zero-padded hex digits: 0x27 becomes 0x0027.
void writeComposeRow(TextStream &ts, const ZKeyboardMap::Composing &c)
{
    ts.printf("    { 0x%04x, 0x%04x, 0x%04x },\n", unsigned(c.first), unsigned(c.second),
              unsigned(c.result));
}

// Writes the guard, the mapping array and the compose array. `compose_rows` fills the compose
// braces. The TextStream's state is the only result, so a write error anywhere gives false.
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
    // The keycode is decimal, three columns wide; zvcode takes eight hex digits and the modifiers
    // and flags two each.
    for (const auto &m : keymap)
        ts.printf("    { %3d, 0x%04x, 0x%08x, 0x%02x, 0x%02x, 0x%04x },\n", int(m.keycode),
                  unsigned(m.unicode), unsigned(m.zvcode), unsigned(m.modifiers),
                  unsigned(m.flags), unsigned(m.special));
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
    // The compose rows come from the vector, in its order.
    return writeHeader(out, keymap, [&](TextStream &ts) {
        for (const auto &c : keycompose)
            writeComposeRow(ts, c);
    });
}

// `next_compose` fills a cleared batch and returns false with the last one; that batch is still
// written. After a write error, no further batch is requested.
bool writeDefaultKeymapHeader(ByteDevice &out, const std::vector<ZKeyboardMap::Mapping> &keymap,
                              const ComposeBatches &next_compose)
{
    return writeHeader(out, keymap, [&](TextStream &ts) {
        std::vector<ZKeyboardMap::Composing> batch;
        bool more = true;
        while (more && ts.ok()) {
            batch.clear();
            more = next_compose(batch);
            for (const auto &c : batch)
                writeComposeRow(ts, c);
        }
    });
}

} // namespace keyconv
