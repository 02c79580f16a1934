// SPDX-License-Identifier: MIT
#pragma once
// Reads a zmap file from a byte device a piece at a time, so that memory
// follows the bytes that are really there and never the counts a header
// claims. The header is checked before any record is read: against the
// size of the data where it is known, and against the most mapping records
// a table can hold. Mapping records (a bounded number) are read at once;
// compose records, of which a file may hold any number, in batches.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboardmap.h"
#include "zmapdump.h"

namespace zmapdump {

class ZmapReader {
public:
    // `size`: the number of bytes `source` holds, where it is known (a
    // regular file); nullopt for a stream.
    ZmapReader(keyconv::ByteDevice &source, std::optional<uint64_t> size);

    // Reads and checks the header. False, with problem() set, when the data
    // is no zmap or its counts cannot be right; then nothing more is read.
    bool readHeader();
    // Reads every mapping record into `keymap`. False, with problem() set,
    // when the data ends first.
    bool readMappings(std::vector<ZKeyboardMap::Mapping> &keymap);
    // Appends up to `max` of the compose records not read yet to `out`.
    // True while more may follow; false once the last one is read and the
    // data was found to end there, or when a problem ended reading.
    bool readCompose(std::vector<ZKeyboardMap::Composing> &out, std::size_t max);

    const std::optional<Problem> &problem() const { return m_problem; }
    uint32_t mappingCount() const { return m_mappings; }
    uint32_t composeCount() const { return m_composes; }
    // The first bytes of data that turned out to be no zmap (up to 512), to
    // tell what it is instead.
    const std::string &leadingBytes() const { return m_leading; }

private:
    // Counts what the stream takes from the source.
    class Counter : public keyconv::ByteDevice {
    public:
        explicit Counter(keyconv::ByteDevice &source) : m_source(source) {}
        bool writeBytes(std::string_view) override { return false; }
        std::size_t readBytes(char *out, std::size_t size) override
        {
            const std::size_t n = m_source.readBytes(out, size);
            m_count += n;
            return n;
        }
        uint64_t count() const { return m_count; }

    private:
        keyconv::ByteDevice &m_source;
        uint64_t m_count = 0;
    };

    // Appends `count` records of `size` bytes each, read a block at a time
    // and decoded by `decode`; false when the data ends first (the whole
    // records read before that are appended).
    template <typename Record, typename Decode>
    bool readRecords(std::vector<Record> &out, std::size_t count, std::size_t size,
                     Decode decode);
    bool fail(uint64_t offset, std::string message);
    bool endedEarly();
    uint64_t announcedSize() const;
    std::string countsText() const;

    Counter m_counter;
    std::optional<uint64_t> m_size;
    std::optional<Problem> m_problem;
    std::string m_leading;
    uint32_t m_mappings = 0;
    uint32_t m_composes = 0;
    uint32_t m_composes_read = 0;
    bool m_finished = false;
};

} // namespace zmapdump
