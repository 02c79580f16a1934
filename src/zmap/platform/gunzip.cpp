// SPDX-License-Identifier: MIT
#include "platform/gunzip.h"

#include <climits>
#include <zlib.h>

namespace keyconv {

bool hasGzipMagic(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f
           && static_cast<unsigned char>(bytes[1]) == 0x8b;
}

struct GzipDecoder::State {
    z_stream zs{};
    bool initialised = false;
    bool failed = false;
    // The current member's trailer has been read; more input starts a new
    // member, as gzip itself allows concatenated members.
    bool member_end = false;
    std::string input;
    std::size_t input_pos = 0;
};

GzipDecoder::GzipDecoder() : m_state(std::make_unique<State>())
{
    // 16 + MAX_WBITS: a gzip wrapper is required, a zlib or raw stream is
    // corrupt data here.
    m_state->initialised = inflateInit2(&m_state->zs, 16 + MAX_WBITS) == Z_OK;
    m_state->failed = !m_state->initialised;
}

GzipDecoder::~GzipDecoder()
{
    if (m_state->initialised)
        inflateEnd(&m_state->zs);
}

void GzipDecoder::feed(std::string_view bytes)
{
    State &s = *m_state;
    if (s.input_pos == s.input.size()) {
        s.input.clear();
        s.input_pos = 0;
    }
    s.input.append(bytes);
}

bool GzipDecoder::needsInput() const
{
    return !m_state->failed && m_state->input_pos == m_state->input.size();
}

bool GzipDecoder::atMemberEnd() const
{
    return !m_state->failed && m_state->member_end && m_state->input_pos == m_state->input.size();
}

bool GzipDecoder::decode(char *out, std::size_t size, std::size_t &produced)
{
    State &s = *m_state;
    produced = 0;
    while (!s.failed && produced < size && s.input_pos < s.input.size()) {
        if (s.member_end) {
            if (inflateReset(&s.zs) != Z_OK) {
                s.failed = true;
                break;
            }
            s.member_end = false;
        }
        const std::size_t in_left = s.input.size() - s.input_pos;
        const std::size_t out_room = size - produced;
        const auto in_size = static_cast<uInt>(in_left < UINT_MAX ? in_left : UINT_MAX);
        const auto out_size = static_cast<uInt>(out_room < UINT_MAX ? out_room : UINT_MAX);
        s.zs.next_in = reinterpret_cast<Bytef *>(s.input.data() + s.input_pos);
        s.zs.avail_in = in_size;
        s.zs.next_out = reinterpret_cast<Bytef *>(out + produced);
        s.zs.avail_out = out_size;
        const int rc = inflate(&s.zs, Z_NO_FLUSH);
        const std::size_t consumed = in_size - s.zs.avail_in;
        const std::size_t written = out_size - s.zs.avail_out;
        s.input_pos += consumed;
        produced += written;
        if (rc == Z_STREAM_END)
            s.member_end = true;
        // With input and room for output inflate always moves on; anything
        // else (corrupt data, no progress at all) ends the decoding.
        else if (rc != Z_OK || (consumed == 0 && written == 0))
            s.failed = true;
    }
    return !s.failed;
}

} // namespace keyconv
