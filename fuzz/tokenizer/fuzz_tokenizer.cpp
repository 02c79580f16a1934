// Arbitrary bytes as one source line through the tokenizer, and every token
// through the symbol resolver, the modifier lookup and the compose operand
// decoder. Checks that tokens are non-empty and made of the line's own bytes
// in order, and, for lines without quotes or comments, that the tokens are
// exactly the white-space separated words.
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
