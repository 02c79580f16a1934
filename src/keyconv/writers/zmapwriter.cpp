// The binary zmap file: a 16-byte header, the mapping records, the compose
// records, all big-endian.
#include "writers/zmapwriter.h"

namespace keyconv {

bool writeZmap(ByteDevice &out, const std::vector<ZKeyboardMap::Mapping> &keymap,
               const std::vector<ZKeyboardMap::Composing> &keycompose)
{
    DataStream ds(out);
    ds << ZKeyboardMap::FileMagic << ZKeyboardMap::ZmapVersion
       << static_cast<uint32_t>(keymap.size()) << static_cast<uint32_t>(keycompose.size());
    if (!ds.ok())
        return false;
    for (const auto &m : keymap)
        ds << m;
    for (const auto &c : keycompose)
        ds << c;
    // Buffered bytes must reach the file before the status says anything.
    return ds.flush();
}

} // namespace keyconv
