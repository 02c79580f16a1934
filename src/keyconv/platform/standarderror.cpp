// SPDX-License-Identifier: MIT
#include "platform/standarderror.h"

#include <unistd.h>

#include "platform/posix.h"

namespace keyconv {

// The result of writeAll is dropped, so a failed write goes unnoticed.
void writeStandardError(std::string_view bytes) { posix::writeAll(STDERR_FILENO, bytes); }

// Packs the pieces into the stack buffer and writes it out whenever it is full. For example,
// pieces of 3000 and 2000 bytes go out as one write of 4096 bytes and then one of 904 bytes.
void writeStandardError(std::initializer_list<std::string_view> pieces)
{
    char buffer[StandardErrorBuffer];
    std::size_t used = 0;
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            if (used == sizeof buffer) {
                writeStandardError(std::string_view(buffer, used));
                used = 0;
            }
            const std::size_t n = piece.copy(buffer + used, sizeof buffer - used);
            used += n;
            piece.remove_prefix(n);
        }
    }
    if (used > 0)
        writeStandardError(std::string_view(buffer, used));
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::string escapeControlBytes(std::string_view bytes)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // A tab becomes the four characters "\x09", and 0x7F becomes "\x7f"; bytes from 0x80 up
        // are left unchanged.
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += Hex[c >> 4];
            out += Hex[c & 0xf];
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace keyconv
