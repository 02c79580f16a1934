// SPDX-License-Identifier: MIT
#pragma once
// Splits one source line into tokens: white-space separated words, double
// quoted sections that may hold white space, and "#" comments.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace keyconv {

// Hands out the tokens of one line in order, one at a time; none is empty.
// No character-set decoding takes place: a token is the line's own bytes,
// quotes taken out. Most tokens are views into the line; one that joins a
// quoted section to the bytes after it is kept in the cursor's own buffer,
// which makes room for the whole line at once, so that every token of a line
// stays valid until the next reset() (as long as the line does).
class TokenCursor {
public:
    TokenCursor() = default;
    explicit TokenCursor(std::string_view line) { reset(line); }

    // Starts on a new line.
    void reset(std::string_view line);
    // The next token; false at the end of the line or at a comment.
    bool next(std::string_view &token);
    // Gives back the buffer of joined tokens; the tokens of the current line
    // are no longer valid.
    void release();
    // Reads lines as the console's keymap loader does: "!" starts a comment
    // too, where a token would start; only ASCII white space separates
    // tokens (0x85 and 0xA0 are ordinary bytes); and a quoted white-space
    // character (' ') is a token.
    void setConsoleRules(bool on) { m_console = on; }

private:
    // What a step found: a token, the end of the line, or a quote: scan()
    // stops at one, and quotedSection() reports an empty section so. m_pos
    // is where the next step starts. Quoted sections are read out of line,
    // so that words and white space need no call and few registers.
    enum class Found { Token, End, Quote };
    template <bool Console> Found scan(std::string_view &token);
    template <bool Console> [[gnu::noinline]] bool quoted(std::string_view &token);
    template <bool Console> Found quotedSection(std::string_view &token);

    std::string_view m_line;
    std::size_t m_pos = 0;
    std::string m_joined;
    bool m_console = false;
};

// All tokens of `line`, in order.
std::vector<std::string> tokenize(std::string_view line);

} // namespace keyconv
