// SPDX-License-Identifier: MIT
#pragma once
// Streaming decoder for gzip-compressed files, as keymaps are shipped by
// distributions. Bytes go in as they are read from the file; decompressed
// bytes come out in bounded pieces, so a small file that inflates to a lot
// never needs it all in memory at once.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace keyconv {

// True when `bytes` starts with the two gzip magic bytes 1F 8B.
bool hasGzipMagic(std::string_view bytes);

class GzipDecoder {
public:
    GzipDecoder();
    ~GzipDecoder();
    GzipDecoder(const GzipDecoder &) = delete;
    GzipDecoder &operator=(const GzipDecoder &) = delete;

    // Queues compressed bytes for decoding.
    void feed(std::string_view bytes);
    // True when every queued byte has been decoded and more are needed.
    bool needsInput() const;
    // Decompresses into out[0..size), setting `produced` to the number of
    // bytes written there. False once the data turns out to be corrupt (and
    // from then on); the bytes produced before the fault are good data.
    bool decode(char *out, std::size_t size, std::size_t &produced);
    // True when the bytes decoded so far end exactly after a complete gzip
    // member, so that the end of the file is a proper end of the data.
    bool atMemberEnd() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace keyconv
