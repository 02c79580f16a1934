// SPDX-License-Identifier: MIT
#include "reader/columns.h"

namespace keyconv {

ColumnList::ColumnList()
{
    // Every column once: made at compile time, copied in one piece into each
    // file's list.
    static constexpr std::array<Run, LastColumn + 1> every_column_once = [] {
        std::array<Run, LastColumn + 1> runs{};
        for (std::size_t column = 0; column < runs.size(); ++column)
            runs[column] = {static_cast<uint16_t>(column), 1};
        return runs;
    }();
    m_runs.assign(every_column_once.begin(), every_column_once.end());
    // One run per column, each of count 1, so the list starts with 257 entries.
    m_size = LastColumn + 1;
}

ColumnList::ColumnList(std::vector<Run> runs) : m_runs(std::move(runs))
{
    for (const Run &run : m_runs)
        m_size += run.count;
}

ColumnList::Builder::Builder()
{
    m_starts.fill(0);
    m_ends.fill(0);
}

void ColumnList::Builder::add(int first, int last)
{
    ++m_starts[static_cast<std::size_t>(first)];
    // A difference count: m_ends is one slot longer than the column range, so last = 256 lands at
    // index 257; add(3, 5) bumps m_starts[3] and m_ends[6].
    ++m_ends[static_cast<std::size_t>(last) + 1];
}

ColumnList ColumnList::Builder::build() const
{
    std::vector<Run> runs;
    uint64_t open = 0; // ranges that hold the column
    // The running sum is how many added ranges cover the column. For example, add(0, 2) with
    // add(1, 1) gives runs {0,1}, {1,2}, {2,1}, and a column that no range covers gets no run.
    for (int column = 0; column <= LastColumn; ++column) {
        open += m_starts[static_cast<std::size_t>(column)];
        open -= m_ends[static_cast<std::size_t>(column)];
        if (open > 0)
            runs.push_back({static_cast<uint16_t>(column), open});
    }
    return ColumnList(std::move(runs));
}

} // namespace keyconv
