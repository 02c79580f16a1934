// SPDX-License-Identifier: MIT
#include "keymapsearch.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <tuple>

namespace kmap2zmap {

namespace {

// The order is the preference: the bare name ranks 0, so "de" wins over de.kmap, which wins over
// de.map.gz.
constexpr std::array<std::string_view, 6> Suffixes = {"", ".kmap", ".map", ".gz", ".kmap.gz", ".map.gz"};

// The suffix `file` has after `name`, by its rank in Suffixes.
std::optional<std::size_t> suffixRank(const std::string &file, const std::string &name)
{
    // The file name must begin with `name`, and the rest must be exactly one suffix. For "de",
    // "de.kmap.gz" has rank 4 and "de-latin1.map" has none.
    if (file.compare(0, name.size(), name) != 0)
        return std::nullopt;
    const std::string_view rest = std::string_view(file).substr(name.size());
    for (std::size_t i = 0; i < Suffixes.size(); ++i) {
        if (rest == Suffixes[i])
            return i;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> findKeymap(const std::string &name, const std::vector<std::string> &dirs)
{
    namespace fs = std::filesystem;
    // A name containing "/", and "." or "..", is taken as a path and not searched for.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    for (const std::string &dir : dirs) {
        std::optional<std::tuple<int, std::size_t, std::string>> best;
        std::error_code ec;
        // Unreadable subdirectories are skipped. Any other error ends the walk of this directory
        // only, and the best match found before it still counts.
        fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const auto rank = suffixRank(it->path().filename().string(), name);
            std::error_code type_ec;
            if (!rank || !it->is_regular_file(type_ec))
                continue;
            // Tuples compare depth first, then suffix rank, then the path bytes, so a de.map.gz at
            // depth 1 wins over a de at depth 2.
            auto candidate = std::make_tuple(it.depth(), *rank, it->path().string());
            if (!best || candidate < *best)
                best = std::move(candidate);
        }
        // The first directory with any match wins, and the directories after it are not searched.
        if (best)
            return std::get<2>(*best);
    }
    return std::nullopt;
}

std::vector<std::string> systemIncludeDirs(const std::vector<std::string> &dirs)
{
    std::vector<std::string> found;
    for (const std::string &dir : dirs) {
        // For each directory these three are tried in this order. An error when checking counts as
        // not a directory.
        for (const char *sub : {"include", "i386/include", "mac/include"}) {
            const std::filesystem::path candidate = std::filesystem::path(dir) / sub;
            std::error_code ec;
            if (std::filesystem::is_directory(candidate, ec))
                found.push_back(candidate.string());
        }
    }
    return found;
}

std::vector<std::string> systemKeymapDirs()
{
    std::vector<std::string> dirs;
    const std::string_view all = KMAP2ZMAP_KEYMAP_DIRS;
    // `<=` lets the segment after the last colon be taken, and empty segments are skipped: "a::b"
    // gives a and b, and "" gives none.
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t colon = std::min(all.find(':', start), all.size());
        if (colon > start)
            dirs.emplace_back(all.substr(start, colon - start));
        start = colon + 1;
    }
    return dirs;
}

} // namespace kmap2zmap
