// Splits one source line into tokens: white-space separated words, double
// quoted sections that may hold white space, and "#" comments.
#include "reader/tokenizer.h"

namespace keyconv {

namespace {

// Byte-wise, whatever the file's character set: 0x85 and 0xA0 count too.
inline bool isSeparator(unsigned char c)
{
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0;
}

} // namespace

std::vector<std::string> tokenize(std::string_view line)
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
            if (!token.empty()) {
                result.push_back(std::move(token));
                token.clear();
            }
        } else {
            separator = false;
            token.push_back(ch);
        }
    }
    if (!token.empty())
        result.push_back(std::move(token));
    return result;
}

} // namespace keyconv
