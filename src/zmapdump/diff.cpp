// SPDX-License-Identifier: MIT
// --diff: the mapping records of two zmaps side by side in key code and
// modifier set order, and their compose rules counted as whole rules. Memory
// is the two maps and a sorted copy of what is not already sorted; the text
// is written a piece at a time.
#include "diff.h"

#include <algorithm>
#include <tuple>

#include "model/format.h"
#include "zmapdump.h"

namespace zmapdump {

using namespace ZKeyboardMap;

namespace {

constexpr std::size_t PieceSize = std::size_t(64) * 1024;

auto ruleKey(const Composing &c) { return std::make_tuple(c.first, c.second, c.result); }
bool ruleLess(const Composing &x, const Composing &y) { return ruleKey(x) < ruleKey(y); }
bool sameRule(const Composing &x, const Composing &y) { return ruleKey(x) == ruleKey(y); }

bool isSorted(const std::vector<Mapping> &keymap)
{
    return std::is_sorted(keymap.begin(), keymap.end());
}

// The mapping records in key code and modifier set order: the table itself
// where it is in that order already, else a sorted copy.
class Ordered {
public:
    explicit Ordered(const std::vector<Mapping> &keymap) : m_records(&keymap)
    {
        if (!isSorted(keymap)) {
            m_copy = keymap;
            std::stable_sort(m_copy.begin(), m_copy.end());
            m_records = &m_copy;
        }
    }
    const std::vector<Mapping> &records() const { return *m_records; }

private:
    const std::vector<Mapping> *m_records;
    std::vector<Mapping> m_copy;
};

// Visits the pairs that differ: (a, nullptr) only in a, (nullptr, b) only in
// b, (a, b) changed. Records of the same key code and modifier set pair up
// in their order.
template <typename Visit>
void forEachDifference(const std::vector<Mapping> &a, const std::vector<Mapping> &b, Visit visit)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i] < b[j])) {
            visit(&a[i++], nullptr);
        } else if (i == a.size() || b[j] < a[i]) {
            visit(nullptr, &b[j++]);
        } else {
            if (!sameValues(a[i], b[j]))
                visit(&a[i], &b[j]);
            ++i, ++j;
        }
    }
}

// How many times more each rule occurs on one side than on the other.
class RuleSurplus {
public:
    RuleSurplus(const std::vector<Composing> &mine, const std::vector<Composing> &theirs)
    {
        std::vector<Composing> a = mine, b = theirs;
        std::sort(a.begin(), a.end(), ruleLess);
        std::sort(b.begin(), b.end(), ruleLess);
        std::size_t i = 0, j = 0;
        while (i < a.size()) {
            std::size_t n = 1;
            while (i + n < a.size() && sameRule(a[i + n], a[i]))
                ++n;
            while (j < b.size() && ruleLess(b[j], a[i]))
                ++j;
            std::size_t m = 0;
            while (j < b.size() && sameRule(b[j], a[i]))
                ++m, ++j;
            if (n > m)
                m_surplus.push_back({a[i], n - m});
            i += n;
        }
    }
    // True, counting it off, when this occurrence of `c` is one of the
    // surplus ones (the first ones in the file's order).
    bool take(const Composing &c)
    {
        const auto at = std::lower_bound(
            m_surplus.begin(), m_surplus.end(), c,
            [](const std::pair<Composing, std::size_t> &s, const Composing &r) {
                return ruleLess(s.first, r);
            });
        if (at == m_surplus.end() || !sameRule(at->first, c) || at->second == 0)
            return false;
        --at->second;
        return true;
    }
    std::size_t total() const
    {
        std::size_t n = 0;
        for (const auto &s : m_surplus)
            n += s.second;
        return n;
    }

private:
    std::vector<std::pair<Composing, std::size_t>> m_surplus; // by rule
};

std::string quoted(std::string_view name)
{
    std::string text = "'";
    text.append(name).append("'");
    return text;
}

std::string count(std::size_t n, const char *what)
{
    return std::to_string(n) + " " + what;
}

} // namespace

bool writeDiff(keyconv::ByteDevice &out, std::string_view name_a, const Zmap &a,
               std::string_view name_b, const Zmap &b)
{
    const Ordered ordered_a(a.keymap), ordered_b(b.keymap);
    const std::vector<Mapping> &ra = ordered_a.records(), &rb = ordered_b.records();

    std::size_t changed = 0, only_a = 0, only_b = 0;
    Columns columns;
    forEachDifference(ra, rb, [&](const Mapping *x, const Mapping *y) {
        if (x)
            columns.fit(*x);
        if (y)
            columns.fit(*y);
        changed += x && y;
        only_a += x && !y;
        only_b += !x && y;
    });

    std::string piece = "--- " + quoted(name_a) + ": " + count(a.keymap.size(), "mapping records")
                        + ", " + count(a.keycompose.size(), "compose rules") + "\n+++ "
                        + quoted(name_b) + ": " + count(b.keymap.size(), "mapping records") + ", "
                        + count(b.keycompose.size(), "compose rules") + "\n";
    bool ok = true;
    const auto flushIfFull = [&] {
        if (ok && piece.size() >= PieceSize) {
            ok = out.writeBytes(piece);
            piece.clear();
        }
    };
    // Records out of order make two files differ only where their orders do.
    const bool order_differs
        = (!isSorted(a.keymap) || !isSorted(b.keymap))
          && !std::equal(a.keymap.begin(), a.keymap.end(), b.keymap.begin(), b.keymap.end(),
                         [](const Mapping &x, const Mapping &y) {
                             return !(x < y) && !(y < x) && sameValues(x, y);
                         });
    for (const auto &[zmap, name] : {std::pair{&a, name_a}, std::pair{&b, name_b}}) {
        if (order_differs && !isSorted(zmap->keymap))
            piece.append("(").append(quoted(name)).append(" holds its mapping records out of key "
                                                          "code and modifier set order)\n");
    }
    if (changed + only_a + only_b > 0) {
        piece += "\n " + mappingTitle(columns) + "\n";
        uint32_t last_keycode = 0;
        bool first = true;
        forEachDifference(ra, rb, [&](const Mapping *x, const Mapping *y) {
            if (!ok)
                return;
            const uint16_t keycode = x ? x->keycode : y->keycode;
            if (!first && keycode != last_keycode)
                piece += "\n";
            first = false;
            last_keycode = keycode;
            if (x)
                piece.append("-").append(mappingLine(*x, columns)).append("\n");
            if (y)
                piece.append("+").append(mappingLine(*y, columns)).append("\n");
            flushIfFull();
        });
    }

    RuleSurplus surplus_a(a.keycompose, b.keycompose), surplus_b(b.keycompose, a.keycompose);
    const std::size_t rules_a = surplus_a.total(), rules_b = surplus_b.total();
    for (auto &[zmap, name, surplus, marker] :
         {std::tuple{&a, name_a, &surplus_a, '-'}, std::tuple{&b, name_b, &surplus_b, '+'}}) {
        if (surplus->total() == 0)
            continue;
        piece += "\ncompose rules only in " + quoted(name) + ":\n";
        for (const Composing &c : zmap->keycompose) {
            if (!surplus->take(c))
                continue;
            piece += marker;
            piece.append(" ").append(composeLine(c)).append("\n");
            flushIfFull();
        }
    }
    const bool compose_order = rules_a == 0 && rules_b == 0
                               && !std::equal(a.keycompose.begin(), a.keycompose.end(),
                                              b.keycompose.begin(), b.keycompose.end(), sameRule);
    if (compose_order)
        piece += "\nthe same " + count(a.keycompose.size(), "compose rules")
                 + " in another order\n";

    const bool differ
        = changed + only_a + only_b + rules_a + rules_b > 0 || order_differs || compose_order;
    if (!differ) {
        piece.append("\nno difference: ")
            .append(count(a.keymap.size(), "mapping records"))
            .append(" and ")
            .append(count(a.keycompose.size(), "compose rules"))
            .append("\n");
    } else {
        piece.append("\n")
            .append(count(changed, "mapping records changed"))
            .append("; only in ")
            .append(quoted(name_a))
            .append(": ")
            .append(count(only_a, "mapping records"))
            .append(", ")
            .append(count(rules_a, "compose rules"))
            .append("; only in ")
            .append(quoted(name_b))
            .append(": ")
            .append(count(only_b, "mapping records"))
            .append(", ")
            .append(count(rules_b, "compose rules"))
            .append("\n");
    }
    if (ok)
        out.writeBytes(piece);
    return differ;
}

} // namespace zmapdump
