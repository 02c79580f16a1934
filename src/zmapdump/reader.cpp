// SPDX-License-Identifier: MIT
// Reading a zmap a piece at a time, with the checks of its structure: magic,
// version, counts against the size and against the largest mapping table,
// and an end where the counts put it.
#include "reader.h"

#include <cstdio>

#include "model/format.h"

namespace zmapdump {

using namespace ZKeyboardMap;

namespace {

// Enough of a foreign file's start to tell text or compressed data.
constexpr std::size_t LeadingBytes = 512;

// Reads from `source` until `out` holds `want` bytes or the data ends.
void readUpTo(keyconv::ByteDevice &source, std::string &out, std::size_t want)
{
    while (out.size() < want) {
        char buf[LeadingBytes];
        const std::size_t n = source.readBytes(buf, std::min(want - out.size(), sizeof buf));
        if (n == 0)
            break;
        out.append(buf, n);
    }
}

} // namespace

ZmapReader::ZmapReader(keyconv::ByteDevice &source, std::optional<uint64_t> size)
    : m_counter(source), m_size(size)
{
}

bool ZmapReader::fail(uint64_t offset, std::string message)
{
    m_problem = Problem{offset, std::move(message)};
    return false;
}

uint64_t ZmapReader::announcedSize() const
{
    return ZmapHeaderSize + uint64_t(m_mappings) * ZmapMappingSize
           + uint64_t(m_composes) * ZmapComposingSize;
}

std::string ZmapReader::countsText() const
{
    return formatText("%u mapping and %u compose records need %llu bytes", unsigned(m_mappings),
                      unsigned(m_composes), static_cast<unsigned long long>(announcedSize()));
}

bool ZmapReader::endedEarly()
{
    const uint64_t at = m_counter.count();
    return fail(at, formatText("file ends after %llu bytes, but the header's ",
                               static_cast<unsigned long long>(at))
                        + countsText());
}

bool ZmapReader::readHeader()
{
    readUpTo(m_counter, m_leading, ZmapHeaderSize);
    keyconv::MemoryDevice header(m_leading);
    keyconv::DataStream words(header);
    uint32_t magic = 0, version = 0;
    words >> magic >> version >> m_mappings >> m_composes;
    if (m_leading.empty())
        return fail(0, "file is empty");
    // A short foreign file is foreign first of all.
    if (m_leading.size() >= sizeof magic && magic != FileMagic) {
        readUpTo(m_counter, m_leading, LeadingBytes);
        return fail(0, formatText("magic is 0x%08x, not 0x5a4d4150 (\"ZMAP\"): not a zmap file",
                                  unsigned(magic)));
    }
    // Only data that is no zmap keeps its leading bytes.
    const std::size_t got = m_leading.size();
    m_leading.clear();
    if (!words.ok())
        return fail(got, formatText("file ends after %zu bytes, inside the 16-byte header", got));
    if (version != ZmapVersion)
        return fail(4, formatText("version is %u; only version 1 is known", unsigned(version)));
    // A size below the header just read is no size (as for files in /proc).
    if (m_size && *m_size < ZmapHeaderSize)
        m_size.reset();
    if (m_size) {
        if (*m_size < announcedSize())
            return fail(*m_size, formatText("file ends after %llu bytes, but the header's ",
                                            static_cast<unsigned long long>(*m_size))
                                     + countsText());
        if (*m_size > announcedSize())
            return fail(announcedSize(),
                        "file goes on after its last record: the header's " + countsText());
    }
    if (m_mappings > keyconv::format::MaxMappingRecords)
        return fail(8,
            formatText("the header announces %u mapping records, more than a mapping "
                       "table holds (%u: key codes %u..%u in %u modifier sets)",
                unsigned(m_mappings), unsigned(keyconv::format::MaxMappingRecords),
                unsigned(keyconv::format::MinKeycode), unsigned(keyconv::format::MaxKeycode),
                unsigned(keyconv::format::ModifierSets)));
    return true;
}

namespace {

// Records decoded from a block of bytes read at once: a call to the source
// per block, not per field.
constexpr std::size_t BlockRecords = 4096;

uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

Mapping decodeMapping(const unsigned char *p)
{
    return Mapping{be16(p), be16(p + 2), be32(p + 4), p[8], p[9], be16(p + 10)};
}

Composing decodeComposing(const unsigned char *p)
{
    return Composing{be16(p), be16(p + 2), be16(p + 4)};
}

} // namespace

template <typename Record, typename Decode>
bool ZmapReader::readRecords(std::vector<Record> &out, std::size_t count, std::size_t size,
                             Decode decode)
{
    unsigned char block[BlockRecords * ZmapMappingSize];
    while (count > 0) {
        const std::size_t want = std::min(count, BlockRecords);
        const std::size_t got = m_counter.readBytes(reinterpret_cast<char *>(block), want * size);
        for (std::size_t i = 0; i + size <= got; i += size)
            out.push_back(decode(block + i));
        if (got < want * size)
            return false;
        count -= want;
    }
    return true;
}

bool ZmapReader::readMappings(std::vector<Mapping> &keymap)
{
    keymap.clear();
    // Room for them all only where the size showed that they are there; a
    // stream's table grows with the records that really arrive.
    if (m_size)
        keymap.reserve(m_mappings);
    if (!readRecords(keymap, m_mappings, ZmapMappingSize, decodeMapping))
        return endedEarly();
    return true;
}

bool ZmapReader::readCompose(std::vector<Composing> &out, std::size_t max)
{
    if (m_problem || m_finished)
        return false;
    const std::size_t want = std::min<std::size_t>(max, m_composes - m_composes_read);
    const std::size_t before = out.size();
    const bool whole = readRecords(out, want, ZmapComposingSize, decodeComposing);
    m_composes_read += static_cast<uint32_t>(out.size() - before);
    if (!whole)
        return endedEarly();
    if (m_composes_read < m_composes)
        return true;
    // The data must end with the last record.
    m_finished = true;
    char extra;
    if (m_counter.readBytes(&extra, 1) != 0)
        fail(announcedSize(), "file goes on after its last record: the header's " + countsText());
    return false;
}

} // namespace zmapdump
