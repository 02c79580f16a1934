// The binary zmap file: a 16-byte header, the mapping records, the compose
// records, all big-endian.
#include "parser/keymapparser.h"

namespace keyconv {

bool KeymapParser::generateZmap(OutputFile &f)
{
    DataStream ds(f);
    ds << ZKeyboardMap::FileMagic << ZKeyboardMap::ZmapVersion
       << static_cast<uint32_t>(m_keymap.size()) << static_cast<uint32_t>(m_keycompose.size());
    if (!ds.ok())
        return false;
    for (const auto &m : m_keymap)
        ds << m;
    for (const auto &c : m_keycompose)
        ds << c;
    // Buffered bytes must reach the file before the status says anything.
    return ds.flush();
}

} // namespace keyconv
