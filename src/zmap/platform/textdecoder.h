// SPDX-License-Identifier: MIT
#pragma once
// Bytes-to-UTF-16 decoder for one character set. Latin-1 is built in; any
// other name is whatever the C library's iconv knows.

#include <string>
#include <string_view>

namespace keyconv {

class TextDecoder {
public:
    // The Latin-1 decoder.
    TextDecoder() = default;
    ~TextDecoder();
    TextDecoder(TextDecoder &&other) noexcept;
    TextDecoder &operator=(TextDecoder &&other) noexcept;
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    // Replaces this decoder by one for the named character set, with empty
    // state. When the name is not found the decoder becomes Latin-1 and the
    // result is false.
    bool setCharset(std::string_view name);

    // Appends `bytes` to the bytes still pending from earlier calls and
    // converts as far as possible. An invalid sequence gives U+FFFD and skips
    // one byte; an incomplete sequence at the end stays pending. The result is
    // what this call produced.
    std::u16string decode(std::string_view bytes);

private:
    void reset();

    void *m_handle = nullptr; // iconv_t, or null for Latin-1
    std::string m_pending;
};

} // namespace keyconv
