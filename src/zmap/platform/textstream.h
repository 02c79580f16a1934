// SPDX-License-Identifier: MIT
#pragma once
// printf-style text stream over a byte device. The status stays failed once a
// write fails; endLine() writes a line feed and flushes.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/datastream.h"

namespace keyconv {

// Failure sticks: m_ok turns false on a failed write, a formatting error or a failed flush, and
// nothing sets it back, while later writes still reach the device.
class TextStream {
public:
    explicit TextStream(ByteDevice &device) : m_device(device) {}
    // The flush result is dropped here; only endLine() records a failed flush in ok().
    ~TextStream() { m_device.flush(); }
    TextStream(const TextStream &) = delete;
    TextStream &operator=(const TextStream &) = delete;

    bool ok() const { return m_ok; }

    void write(std::string_view text)
    {
        if (!m_device.writeBytes(text))
            m_ok = false;
    }

    __attribute__((format(printf, 2, 3))) void printf(const char *format, ...)
    {
        char small[128];
        va_list args;
        va_start(args, format);
        va_list copy;
        // vsnprintf consumes args, so the second pass, needed when the text outgrows small,
        // formats from this copy.
        va_copy(copy, args);
        const int n = std::vsnprintf(small, sizeof small, format, args);
        va_end(args);
        if (n < 0) {
            va_end(copy);
            m_ok = false;
            return;
        }
        if (static_cast<std::size_t>(n) < sizeof small) {
            va_end(copy);
            write(std::string_view(small, static_cast<std::size_t>(n)));
            return;
        }
        // n excludes the NUL: for n = 200, 201 bytes are formatted, then cut back to 200 before
        // writing.
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, copy);
        va_end(copy);
        big.resize(static_cast<std::size_t>(n));
        write(big);
    }

    void endLine()
    {
        write("\n");
        if (!m_device.flush())
            m_ok = false;
    }

private:
    ByteDevice &m_device;
    bool m_ok = true;
};

} // namespace keyconv
