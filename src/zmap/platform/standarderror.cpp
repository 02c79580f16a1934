// SPDX-License-Identifier: MIT
#include "platform/standarderror.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

#include "platform/posix.h"
#include "platform/termination.h"

namespace keyconv {

namespace {

// The gathered text, and how much of it is complete: the handler of a signal
// writes only that much, so never half a warning.
constexpr std::size_t GatherCapacity = std::size_t(32) * 1024;
char g_gathered[GatherCapacity];
std::atomic<std::size_t> g_gathered_size{0};

// Whatever is still gathered when the process ends normally goes out.
struct FlushAtExit {
    FlushAtExit() = default;
    FlushAtExit(const FlushAtExit &) = delete;
    FlushAtExit &operator=(const FlushAtExit &) = delete;
    ~FlushAtExit() { flushStandardError(); }
};
const FlushAtExit g_flush_at_exit;

// 0x80..0x9F: the C1 controls of an 8-bit terminal.
bool isC1(unsigned char c) { return c >= 0x80 && c <= 0x9f; }
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }
bool isContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// The length of the well-formed UTF-8 character at the start of `s`, 0 when
// there is none.
std::size_t utf8Length(std::string_view s)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(0);
    std::size_t length;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        length = 2;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        length = 3;
        if (b0 == 0xe0)
            low = 0xa0; // no overlong form
        else if (b0 == 0xed)
            high = 0x9f; // no surrogate
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        length = 4;
        if (b0 == 0xf0)
            low = 0x90;
        else if (b0 == 0xf4)
            high = 0x8f; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (s.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(byte(i)))
            return 0;
    return length;
}

void appendEscaped(std::string &out, std::string_view bytes)
{
    static constexpr char Hex[] = "0123456789abcdef";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += "\\x";
        out += Hex[c >> 4];
        out += Hex[c & 0xf];
    }
}

} // namespace

void gatherStandardError(std::initializer_list<std::string_view> pieces)
{
    std::size_t total = 0;
    for (const std::string_view piece : pieces)
        total += piece.size();
    std::size_t used = g_gathered_size.load(std::memory_order_relaxed);
    if (total > GatherCapacity - used) {
        flushStandardError();
        used = 0;
        // Too large to gather: written as it comes.
        if (total > GatherCapacity) {
            for (const std::string_view piece : pieces)
                posix::writeAll(STDERR_FILENO, piece);
            return;
        }
    }
    for (const std::string_view piece : pieces)
        used += piece.copy(g_gathered + used, piece.size());
    // Only now does the handler of a signal see the new text.
    g_gathered_size.store(used, std::memory_order_release);
}

void gatherStandardError(std::string_view bytes) { gatherStandardError({bytes}); }

void flushStandardError()
{
    if (g_gathered_size.load(std::memory_order_relaxed) == 0)
        return;
    // Held off, a signal cannot write the same bytes a second time.
    termination::Block block;
    posix::writeAll(STDERR_FILENO, std::string_view(g_gathered, g_gathered_size.load()));
    g_gathered_size.store(0);
}

void flushStandardErrorFromSignalHandler() noexcept
{
    const std::size_t size = g_gathered_size.load();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(STDERR_FILENO, g_gathered + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    g_gathered_size.store(0);
}

void writeStandardError(std::string_view bytes)
{
    // One write for the gathered text and a message that fits beside it.
    gatherStandardError(bytes);
    flushStandardError();
}

void writeStandardError(std::initializer_list<std::string_view> pieces)
{
    gatherStandardError(pieces);
    flushStandardError();
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::string escapeControlBytes(std::string_view bytes, LineFeeds line_feeds)
{
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto c = static_cast<unsigned char>(bytes.front());
        std::size_t n = 1;
        bool escape;
        if (c < 0x80) {
            const bool feeds_kept = line_feeds == LineFeeds::Kept || line_feeds == LineFeeds::KeptWithTabs;
            const bool tabs_kept
                = line_feeds == LineFeeds::KeptWithTabs || line_feeds == LineFeeds::EscapedTabsKept;
            escape = isControl(c) && !(c == '\n' && feeds_kept) && !(c == '\t' && tabs_kept);
        } else if ((n = utf8Length(bytes)) != 0) {
            // U+0080..U+009F are C2 80..C2 9F.
            escape = c == 0xc2 && isC1(static_cast<unsigned char>(bytes[1]));
        } else {
            n = 1;
            escape = isC1(c);
        }
        if (escape)
            appendEscaped(out, bytes.substr(0, n));
        else
            out.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
    }
    return out;
}

std::string forStandardError(std::string_view text)
{
    if (!standardErrorIsTerminal())
        return std::string(text);
    return escapeControlBytes(text, LineFeeds::KeptWithTabs);
}

std::string forStandardOutput(std::string_view text)
{
    if (!standardOutputIsTerminal())
        return std::string(text);
    return escapeControlBytes(text, LineFeeds::KeptWithTabs);
}

} // namespace keyconv
