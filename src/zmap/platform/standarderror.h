// SPDX-License-Identifier: MIT
#pragma once
// Standard error, where the tools print their warnings and messages.
//
// Warnings can come by the ten thousand; each written on its own would cost
// more system time than the whole conversion. They are gathered in a buffer
// of fixed size instead, which goes out when it is full, before any other
// text for standard error, before an output on a descriptor is written, when
// the process ends, and from the handler of a signal that ends it (see
// termination.h): the order on standard error is the order of the calls, and
// nothing gathered is lost.

#include <initializer_list>
#include <string>
#include <string_view>

namespace keyconv {

// Writes all of `bytes` to standard error, after what was gathered. A write
// that fails (standard error closed, or a pipe nobody reads) is dropped.
void writeStandardError(std::string_view bytes);

// Writes the pieces one after the other, as one text: a message can be
// printed without memory to spare.
void writeStandardError(std::initializer_list<std::string_view> pieces);

// Gathers `bytes` for standard error (see above).
void gatherStandardError(std::string_view bytes);
// Gathers the pieces as one text: a signal finds all of it or none.
void gatherStandardError(std::initializer_list<std::string_view> pieces);
// Writes out what was gathered.
void flushStandardError();
// The same for a signal handler: no memory, no lock, only write(2). Never
// called while flushStandardError() is at work, which holds the signals off.
void flushStandardErrorFromSignalHandler() noexcept;

// True when standard error is a terminal.
bool standardErrorIsTerminal();

// True when standard output is a terminal.
bool standardOutputIsTerminal();

// How escapeControlBytes() shows a line feed and a tab: both escaped; line
// feeds kept; both kept (a listing); tabs kept in a text that must stay one
// line (a warning). A tab drives no terminal.
enum class LineFeeds { Escaped, Kept, KeptWithTabs, EscapedTabsKept };

// `bytes` with each character that a terminal takes as a command shown as
// "\x" and two lower-case hex digits per byte: the C0 controls 0x00 to 0x1F,
// DEL 0x7F, and the C1 controls U+0080 to U+009F, both in UTF-8 (C2 80 to
// C2 9F) and as raw bytes 0x80 to 0x9F that are no part of a UTF-8
// character. Every other byte stays as it is, so that text in UTF-8 or in an
// 8-bit encoding reads as before.
std::string escapeControlBytes(std::string_view bytes, LineFeeds line_feeds = LineFeeds::Escaped);

// `text` as it may go to standard error: when that is a terminal, with its
// control characters escaped and its line feeds and tabs kept, so that text taken
// from a file or a library cannot drive the terminal; anywhere else (files,
// pipes, logs) unchanged.
std::string forStandardError(std::string_view text);

// `text` as it may go to standard output: the same, for a terminal there,
// with tabs kept too (the columns of a listing).
std::string forStandardOutput(std::string_view text);

// What printf's "%s" prints of a byte string: a C string ends at its first
// NUL byte, and so do the names and tokens that messages quote.
inline std::string_view upToNul(std::string_view s)
{
    const std::size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

} // namespace keyconv
