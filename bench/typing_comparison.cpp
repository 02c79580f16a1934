// SPDX-License-Identifier: MIT
// Every layout and variant of the registry, converted by xkb2zmap's own
// conversion (the C.UTF-8 Compose file, as a run without --compose reads
// it), typing key-event scripts through the zmap and through libxkbcommon
// (test/support/typing_comparison.h says which scripts and how).
//
//   typing_comparison [STEP]
//
// compares every STEP-th pair (default 1: all) and prints the tables of
// bench/RESULTS.md: per part, by cause with the first case of each, the
// pairs below 99% and the ten with the lowest share. With
// TYPING_COMPARISON_PAIRS=1 it also prints each pair's line, with
// TYPING_COMPARISON_DIFFERENCES=NAME every script of pair NAME that differs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/typing_comparison.h"
#include "xkbdata.h"

int main(int argc, char **argv)
{
    const long step = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1;
    const bool per_pair = std::getenv("TYPING_COMPARISON_PAIRS") != nullptr;
    const auto start = std::chrono::steady_clock::now();
    const auto registry = xkb2zmap::Registry::load(xkb2zmap::systemXkbRoot(), false);
    testsupport::PairComparer comparer;
    if (!registry || !comparer.ready()) {
        std::fprintf(stderr, "typing_comparison: no XKB data or no C.UTF-8 Compose file\n");
        return 2;
    }
    testsupport::TypingComparison all;
    struct Pair {
        std::string name;
        double share;
        long scripts;
        long avoidable;
    };
    std::vector<Pair> pairs;
    std::string failed;
    const auto &layouts = registry->layouts();
    for (std::size_t i = 0; i < layouts.size(); i += std::size_t(step)) {
        const auto &l = layouts[i];
        const std::string name = l.name + (l.variant.empty() ? "" : "(" + l.variant + ")");
        std::string why;
        std::vector<std::string> differences;
        const char *only = std::getenv("TYPING_COMPARISON_DIFFERENCES");
        const bool listed = only && name == only;
        const auto c = comparer.compare(l.name, l.variant, why, listed ? &differences : nullptr);
        for (const std::string &d : differences)
            std::printf("%s\n", d.c_str());
        if (!c) {
            failed += " " + name;
            continue;
        }
        all.add(*c);
        const auto t = c->total();
        pairs.push_back({name, c->acceptable(), t.scripts, t.avoidable()});
        if (per_pair)
            std::printf("%s: %ld scripts, %ld same, %ld unavoidable, %ld avoidable, %.3f%%\n", name.c_str(),
                        t.scripts, t.same, t.unavoidable(), t.avoidable(), c->acceptable());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Pairs compared: %zu; not converted or compiled:%s\nCompose file: %s\n\n%s\n",
                pairs.size(), failed.empty() ? " none" : failed.c_str(), comparer.composeFile().c_str(),
                all.table(true).c_str());
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) { return a.share < b.share; });
    const long below = std::count_if(pairs.begin(), pairs.end(), [](const Pair &p) { return p.share < 99.0; });
    std::printf("Pairs below 99%%: %ld of %zu\n\n| Lowest pairs | Scripts | Avoidable | Same or unavoidable, %% |\n"
                "|:---|---:|---:|---:|\n",
                below, pairs.size());
    for (std::size_t i = 0; i < pairs.size() && i < 10; ++i)
        std::printf("| %s | %ld | %ld | %.3f |\n", pairs[i].name.c_str(), pairs[i].scripts, pairs[i].avoidable,
                    pairs[i].share);
    std::printf("\n%.1f s\n", seconds);
    return 0;
}
