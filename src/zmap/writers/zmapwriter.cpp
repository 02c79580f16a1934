// SPDX-License-Identifier: MIT
// The binary zmap file: a 16-byte header, the mapping records, the compose
// records, all big-endian.
#include "writers/zmapwriter.h"

#include <cstdint>

namespace keyconv {

bool writeZmap(ByteDevice &out, const std::vector<ZKeyboardMap::Mapping> &keymap,
               const std::vector<ZKeyboardMap::Composing> &keycompose)
{
    // The records go out field by field through the shared record writers;
    // the stream gathers them into a few large writes.
    // The header counts the records in 32 bits: more would give a file
    // whose counts lie.
    constexpr std::size_t MaxRecords = UINT32_MAX;
    if (keymap.size() > MaxRecords || keycompose.size() > MaxRecords)
        return false;
    DataStream ds(out, DataStream::Writes::Gathered);
    ds << ZKeyboardMap::FileMagic << ZKeyboardMap::ZmapVersion
       << static_cast<uint32_t>(keymap.size()) << static_cast<uint32_t>(keycompose.size());
    // The header goes out on its own: a device that refuses it gets no record.
    if (!ds.pass())
        return false;
    for (const auto &m : keymap)
        ds << m;
    for (const auto &c : keycompose)
        ds << c;
    // Buffered bytes must reach the file before the status says anything.
    return ds.flush();
}

} // namespace keyconv
