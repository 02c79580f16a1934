// SPDX-License-Identifier: MIT
#include "symbols/symbollist.h"

#include "symbols/symboltables.h"

namespace keyconv::symbols {

// The list is built by offering candidate names from each source in turn and asking resolveSymbol
// about each one, so a table row the resolver refuses simply never appears.
std::vector<AcceptedSymbol> acceptedSymbols()
{
    std::vector<AcceptedSymbol> list;
    // The name is moved into the list only after it resolves; synonym_of points at the synonym
    // row's target, a string literal that outlives the list.
    auto offer = [&list](std::string name, std::string_view synonym_of = {}) {
        const ResolvedSymbol value = resolveSymbol(name);
        if (value.resolved)
            list.push_back({std::move(name), value, synonym_of});
    };
    // Candidates are offered in the order the list promises, starting with the names that do
    // nothing.
    for (std::size_t i = 0; i < symbol_void_size; ++i)
        offer(std::string(symbol_void[i]));
    for (std::size_t i = 0; i < symbol_map_size; ++i)
        offer(std::string(symbol_map[i].symbol));
    // Every single byte; the resolver takes the letters.
    for (unsigned byte = 0; byte <= 0xff; ++byte)
        offer(std::string(1, static_cast<char>(byte)));
    for (std::size_t i = 0; i < symbol_synonyms_size; ++i)
        offer(std::string(symbol_synonyms[i].from), symbol_synonyms[i].to);
    // Console numbers start at 1, so the loop runs one past the mask value to cover as many
    // consoles as the mask can address.
    for (unsigned console = 1; console <= ZKeyboardMap::SystemConsoleMask + 1; ++console)
        offer(std::string(console_prefix) + std::to_string(console));
    for (std::size_t i = 0; i < symbol_system_size; ++i)
        offer(std::string(symbol_system[i].symbol));
    return list;
}

} // namespace keyconv::symbols
