// SPDX-License-Identifier: MIT
#pragma once
// Bytes-to-UTF-16 decoder for one character set at a time. Latin-1 is built
// in; any other name is whatever the C library's iconv knows. The sets a
// decoder has had stay open (a few of them), so that a keymap that changes
// its set at every line does not load an iconv module at every line.

#include <string>
#include <string_view>
#include <vector>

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
    // state (also when it is the set in force, or one it had before). When
    // the name is not found the decoder becomes Latin-1 and the result is
    // false.
    bool setCharset(std::string_view name);

    // Appends `bytes` to the bytes still pending from earlier calls and
    // converts as far as possible. An invalid sequence gives U+FFFD and skips
    // one byte; an incomplete sequence at the end stays pending. The result is
    // what this call produced.
    std::u16string decode(std::string_view bytes);

private:
    struct Opened {
        std::string name;
        void *handle; // iconv_t
    };
    // At most this many sets stay open; the one opened longest ago goes.
    static constexpr std::size_t MaxOpened = 16;

    void closeAll();

    std::vector<Opened> m_opened; // in the order they were opened
    void *m_handle = nullptr;     // one of m_opened's, or null for Latin-1
    std::string m_pending;
};

} // namespace keyconv
