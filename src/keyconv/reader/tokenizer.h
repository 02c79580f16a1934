#pragma once
// Splits one source line into tokens: white-space separated words, double
// quoted sections that may hold white space, and "#" comments.

#include <string>
#include <string_view>
#include <vector>

namespace keyconv {

// The tokens of `line`, in order; none is empty. No character-set decoding
// takes place: a token is the line's own bytes, quotes taken out.
std::vector<std::string> tokenize(std::string_view line);

} // namespace keyconv
