// SPDX-License-Identifier: MIT
#pragma once
// Every symbol name that keyconv accepts, for a person to look up: taken from
// the symbol tables, and each resolved by the resolver itself, so the list
// cannot say anything the resolver does not do.

#include <string>
#include <string_view>
#include <vector>

#include "symbols/resolver.h"

namespace keyconv::symbols {

struct AcceptedSymbol {
    std::string name;
    ResolvedSymbol value;
    std::string_view synonym_of; // the name it stands for, if it is a synonym
};

// In this order: the symbols that do nothing, the names of the symbol table,
// the single letters, the synonyms, and the system keys (Console_1 to
// Console_128 and the named ones). A name that the resolver refuses although
// a table has it (such as "Break", or a synonym of a name without a row) is
// left out. Forms that take a value (U+XXXX, the letter mark, modifier
// prefixes) are no names and are not listed.
std::vector<AcceptedSymbol> acceptedSymbols();

} // namespace keyconv::symbols
