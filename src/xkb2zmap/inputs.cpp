// SPDX-License-Identifier: MIT
#include "inputs.h"

#include <algorithm>
#include <string_view>

#include "platform/posix.h"
#include "platform/standarderror.h"
#include "xkbdata.h"

namespace xkb2zmap {

// Grows the buffer by doubling, never past limit + 1 bytes, and filling all limit + 1 proves the
// input too large, so a file of exactly `limit` bytes still ends Complete. For example, a 100-byte
// regular file gets a 101-byte buffer: the read of 100 is followed by a read that returns 0, and
// text is cut back to 100. On Failed, text keeps what was read before the error; on TooLarge it is
// cleared.
ReadEnd readBounded(int fd, std::size_t limit, std::string &text)
{
    // Read straight into the string; a regular file in one piece of its
    // size, and one byte more that finds its end (or that it grew).
    const auto size = keyconv::regularFileSize(fd);
    std::size_t used = 0;
    // Without a known size (a pipe, or a file of `limit` bytes or more), the first buffer is 64
    // KiB, or limit + 1 when that is smaller.
    text.resize(size && *size < limit ? std::size_t(*size) + 1 : std::min<std::size_t>(limit + 1, 65536));
    for (;;) {
        if (used == text.size()) {
            if (used > limit) {
                text.clear();
                return ReadEnd::TooLarge;
            }
            // For example, after 65536 bytes the buffer becomes 131072; it stops growing at limit
            // + 1.
            text.resize(std::min(limit + 1, 2 * used));
        }
        const ssize_t n = keyconv::posix::readSome(fd, text.data() + used, text.size() - used);
        // A count of 0 is the end of input, and a negative count is an error.
        if (n <= 0) {
            text.resize(used);
            return n == 0 ? ReadEnd::Complete : ReadEnd::Failed;
        }
        used += std::size_t(n);
    }
}

namespace {

// The white space of the Compose format within a line.
bool isBlank(char c)
{
    // The line end is not among these: lines are split at '\n', and quotedPath allows it on its
    // own.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool isWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// When `line` is an include statement (its first word is "include"), what
// follows that word; nullopt for every other line.
std::optional<std::string_view> includeArgument(std::string_view line)
{
    constexpr std::string_view Keyword = "include";
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    if (line.substr(i, Keyword.size()) != Keyword)
        return std::nullopt;
    i += Keyword.size();
    // A word character right after the keyword makes it another word. So "includes" is no include,
    // while "include\"x\"" and "include x" both are.
    if (i < line.size() && isWordCharacter(line[i]))
        return std::nullopt;
    return line.substr(i);
}

// The text between the quotes of `argument` (what follows "include"), when
// only blanks and a comment follow the closing quote.
std::optional<std::string_view> quotedPath(std::string_view argument)
{
    std::size_t i = 0;
    while (i < argument.size() && isBlank(argument[i]))
        ++i;
    if (i == argument.size() || argument[i] != '"')
        return std::nullopt;
    const std::size_t close = argument.find('"', i + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    // Scanning stops at '#', since the rest is a comment. A '\n' is allowed because each line
    // passed in still has its line end. For example, `include "a" # x` gives a, while `include "a"
    // b` gives nullopt. There is no escape: the path ends at the next quote.
    for (std::size_t j = close + 1; j < argument.size() && argument[j] != '#'; ++j) {
        if (!isBlank(argument[j]) && argument[j] != '\n')
            return std::nullopt;
    }
    return argument.substr(i + 1, close - i - 1);
}

std::string quoted(std::string_view name)
{
    std::string text = "'";
    text.append(keyconv::upToNul(name)).append("'");
    return text;
}

} // namespace

ComposeReader::ComposeReader(std::string locale_dir, std::string locale)
    : m_locale_dir(std::move(locale_dir)), m_locale(std::move(locale))
{
}

// m_top keeps the top file's name, because the size message names it even when an include pushes
// the text over the limit.
std::optional<std::string> ComposeReader::read(const keyconv::FileDescriptor &top, const std::string &name)
{
    std::string text;
    switch (readBounded(top.get(), InputSizeLimit, text)) {
    case ReadEnd::Complete:
        break;
    case ReadEnd::Failed:
        m_failure = "Could not read the Compose file " + quoted(name) + ".";
        return std::nullopt;
    case ReadEnd::TooLarge:
        m_failure = "Could not read the Compose file " + quoted(name) + ": more than 16 MiB.";
        return std::nullopt;
    }
    m_top = name;
    std::string out;
    if (!expand(text, name, 0, out))
        return std::nullopt;
    return out;
}

bool ComposeReader::expand(const std::string &text, const std::string &name, int depth, std::string &out)
{
    // Lines are copied in runs up to the next include.
    std::size_t copied = 0;
    std::size_t line_number = 0;
    // Lines are counted from 1 and split after each '\n'; a last line without one ends at the end
    // of the text.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line = std::string_view(text).substr(start, next - start);
        ++line_number;
        if (includeArgument(line)) {
            // The text before the include line is flushed and `copied` moves past that line. The
            // include statement itself is therefore replaced by the included text, not kept.
            out.append(text, copied, start - copied);
            copied = next;
            if (!include(line, name, line_number, depth, out))
                return false;
        }
        start = next;
    }
    out.append(text, copied);
    // `out` holds every file expanded so far, so this check bounds the whole text with its
    // includes. It runs each time a file ends.
    if (out.size() > InputSizeLimit) {
        m_failure = "Could not read the Compose file " + quoted(m_top) + ": more than 16 MiB with its includes.";
        return false;
    }
    // The next file's first line starts a line of its own.
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    return true;
}

bool ComposeReader::include(std::string_view line, const std::string &name, std::size_t line_number,
                            int depth, std::string &out)
{
    // The dereference holds because expand calls this only for lines that includeArgument
    // accepted.
    const auto argument = quotedPath(*includeArgument(line));
    if (!argument) {
        warn(name, line_number, "include without a path in quotes; left out");
        return true;
    }
    const auto path = expandPath(*argument, name, line_number);
    // expandPath has already warned about a path it could not expand; the include is left out and
    // reading goes on.
    if (!path)
        return true;
    const std::string from = ", included from " + quoted(name) + ", line " + std::to_string(line_number);
    // The top file is depth 0, so includes down to 5 levels below it are read and one at depth 6
    // fails. The same limit also ends an include cycle.
    if (depth + 1 > ComposeIncludeDepth) {
        m_failure = "Could not read the Compose file " + quoted(*path) + from + ": includes nested more than "
                    + std::to_string(ComposeIncludeDepth) + " deep.";
        return false;
    }
    // Only regular files: a named pipe or a device could hold the run.
    const keyconv::FileDescriptor fd = keyconv::openForReading(*path, keyconv::OpenKind::RegularOrFifo);
    std::string text;
    // The open accepts a FIFO, so regularFileSize is what turns away anything but a regular file.
    // A failed or oversized read fails with the same message.
    if (!fd.valid() || !keyconv::regularFileSize(fd.get())
        || readBounded(fd.get(), InputSizeLimit, text) != ReadEnd::Complete) {
        m_failure = "Could not read the Compose file " + quoted(*path) + from + ".";
        return false;
    }
    // The included text is expanded into the same `out`, so its own includes nest one level
    // deeper.
    return expand(text, *path, depth + 1, out);
}

std::optional<std::string> ComposeReader::expandPath(std::string_view quoted_path, const std::string &name,
                                                     std::size_t line_number)
{
    std::string path;
    // For example, with m_locale_dir "/usr/share/X11/locale", "%S/compose.dir" becomes
    // "/usr/share/X11/locale/compose.dir" and "100%%" becomes "100%". Any refused or unknown %
    // sequence warns and leaves the whole include out.
    for (std::size_t i = 0; i < quoted_path.size(); ++i) {
        if (quoted_path[i] != '%') {
            path += quoted_path[i];
            continue;
        }
        const std::string include = "include " + quoted(quoted_path) + ": ";
        if (i + 1 == quoted_path.size()) {
            warn(name, line_number, include + "unknown %; left out");
            return std::nullopt;
        }
        const char what = quoted_path[++i];
        switch (what) {
        case '%':
            path += '%';
            break;
        case 'S':
            path += m_locale_dir;
            break;
        case 'L':
            // When composeFileForLocale finds no Compose file for m_locale, the include is skipped
            // with a warning rather than failing the read.
            if (const auto file = composeFileForLocale(m_locale_dir, m_locale)) {
                path += *file;
                break;
            }
            warn(name, line_number, include + "the locale " + quoted(m_locale) + " has no Compose file; left out");
            return std::nullopt;
        case 'H':
            warn(name, line_number, include + "%H, the home directory, is not read; left out");
            return std::nullopt;
        default:
            warn(name, line_number, include + "unknown %" + std::string(1, what) + "; left out");
            return std::nullopt;
        }
    }
    return path;
}

void ComposeReader::warn(const std::string &name, std::size_t line_number, const std::string &what)
{
    m_warnings.push_back("Warning: Compose file " + quoted(name) + ", line " + std::to_string(line_number)
                         + ": " + what);
}

} // namespace xkb2zmap
