// SPDX-License-Identifier: MIT
// Arbitrary bytes as one source line through the tokenizer, and every token
// through the symbol resolver, the modifier lookup and the compose operand
// decoder. Checks that tokens are non-empty and made of the line's own bytes
// in order, that they are what the rules applied byte by byte give, and, for
// lines without quotes or comments, that they are exactly the white-space
// separated words.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../check.h"
#include "keyboardmap.h"
#include "reader/compose.h"
#include "reader/tokenizer.h"
#include "symbols/resolver.h"

namespace {

bool isSeparator(unsigned char c)
{
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0;
}

std::vector<std::string> splitWords(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (isSeparator(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// The line rules applied one byte at a time, as plainly as they are stated:
// the tokenizer, which works on whole runs of bytes, must agree with it.
std::vector<std::string> byteByByte(std::string_view line)
{
    std::vector<std::string> result;
    std::string token;
    bool quoted = false;
    bool separator = true;
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if (!quoted && c == '#' && separator)
            break;
        if (!quoted && c == '"' && separator) {
            quoted = true;
        } else if (quoted && c == '"') {
            quoted = false;
        } else if (!quoted && isSeparator(c)) {
            separator = true;
            if (!token.empty())
                result.push_back(std::move(token));
            token.clear();
        } else {
            separator = false;
            token.push_back(ch);
        }
    }
    if (!token.empty())
        result.push_back(std::move(token));
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> tokens = keyconv::tokenize(line);

    // Each token is a run of the line's bytes (quotes taken out), in order.
    std::size_t pos = 0;
    for (const std::string &t : tokens) {
        FUZZ_CHECK(!t.empty());
        for (char c : t) {
            pos = line.find(c, pos);
            FUZZ_CHECK(pos != std::string::npos);
            ++pos;
        }
    }
    if (line.find_first_of("\"#") == std::string::npos)
        FUZZ_CHECK(tokens == splitWords(line));
    FUZZ_CHECK(tokens == byteByByte(line));

    keyconv::TextDecoder latin1;
    for (const std::string &t : tokens) {
        const keyconv::ResolvedSymbol r = keyconv::resolveSymbol(t);
        // A dead key carries no special value.
        if (r.resolved && (r.flags & ZKeyboardMap::IsDead))
            FUZZ_CHECK(r.special == 0);
        if (const auto modifier = keyconv::modifierBits(t))
            FUZZ_CHECK((*modifier & (*modifier - 1)) == 0); // one modifier word, one bit
        uint16_t unicode = 0;
        keyconv::decodeComposeOperand(t, latin1, unicode);
    }
    return 0;
}
