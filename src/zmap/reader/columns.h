// SPDX-License-Identifier: MIT
#pragma once
// The active keymap columns of a file being read: a sorted list of the
// columns 0..256 in which a column may stand more than once. It is held as
// runs of equal columns, so its size does not grow with repetitions: a
// "keymaps" line that names 0-256 a million times costs no more memory than
// one that names it once.

#include <array>
#include <cstdint>
#include <vector>

namespace keyconv {

class ColumnList {
    // One column standing `count` times in a row.
    struct Run {
        uint16_t column;
        uint64_t count;
    };

public:
    static constexpr int LastColumn = 256;

    // Every column 0..256, once each.
    ColumnList();

    // How many entries the list has, repetitions counted.
    uint64_t size() const { return m_size; }

    // Calls `visit` with each column in the list, once, in ascending order.
    template <typename Visit> void forEachColumn(Visit visit) const
    {
        for (const Run &run : m_runs)
            visit(static_cast<int>(run.column));
    }

    // Makes a list from ranges of columns, given in any order.
    class Builder {
    public:
        Builder();
        // Adds first..last; both in 0..LastColumn, first <= last.
        void add(int first, int last);
        // The list of all ranges added, sorted, repetitions kept.
        ColumnList build() const;

    private:
        // How many ranges start at each column, and how many end just before it.
        std::array<uint64_t, LastColumn + 2> m_starts;
        std::array<uint64_t, LastColumn + 2> m_ends;
    };

    // Walks the list from its first entry.
    class Cursor {
    public:
        explicit Cursor(const ColumnList &list)
            : m_run(list.m_runs.data()), m_end(list.m_runs.data() + list.m_runs.size())
        {
        }
        // The next entry's column, or -1 when the list is used up.
        int next()
        {
            while (m_left == 0) {
                if (m_run == m_end)
                    return -1;
                m_column = m_run->column;
                m_left = m_run->count;
                ++m_run;
            }
            --m_left;
            return m_column;
        }

    private:
        const Run *m_run;
        const Run *m_end;
        int m_column = 0;
        uint64_t m_left = 0;
    };

private:
    explicit ColumnList(std::vector<Run> runs);

    std::vector<Run> m_runs;
    uint64_t m_size = 0;
};

} // namespace keyconv
