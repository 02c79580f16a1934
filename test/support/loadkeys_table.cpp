// SPDX-License-Identifier: MIT
#include "support/loadkeys_table.h"

#include <cctype>
#include <set>
#include <tuple>

namespace loadkeys {

namespace {

// The text between `open` (searched from `from`) and the "};" after it.
std::optional<std::string_view> block(std::string_view text, std::string_view open,
                                      std::size_t from = 0, std::size_t *end = nullptr)
{
    // The search starts at `from`, so repeated calls can walk through successive arrays. The body
    // ends at the first "};" after the opening, and nesting is not taken into account.
    const std::size_t at = text.find(open, from);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t begin = at + open.size();
    const std::size_t close = text.find("};", begin);
    if (close == std::string_view::npos)
        return std::nullopt;
    // `end` is set just past the "};" (close + 2), so the caller can resume its next search there.
    if (end)
        *end = close + 2;
    return text.substr(begin, close - begin);
}

// Strips whitespace from both ends; an input of only spaces becomes an empty view.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Splits at every `by` and trims each piece. Empty pieces are kept: "a,,b," gives four parts, two
// of them empty. An empty input gives one empty part.
std::vector<std::string_view> split(std::string_view s, char by)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t at = s.find(by, start);
        // On the last piece `at` is npos, so the length is huge and substr takes the rest of the
        // text.
        parts.push_back(trim(s.substr(start, at - start)));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

std::optional<uint32_t> number(std::string_view s)
{
    s = trim(s);
    if (s.empty())
        return std::nullopt;
    try {
        std::size_t used = 0;
        // Base 0 takes decimal, 0x hex and leading-0 octal: "27", "0x1b" and "033" all read as 27.
        const unsigned long v = std::stoul(std::string(s), &used, 0);
        // Trailing text fails the whole value: "12u" stops after two characters and gives nothing
        // rather than 12. Any exception from stoul gives nothing too.
        if (used != s.size())
            return std::nullopt;
        return static_cast<uint32_t>(v);
    } catch (...) {
        return std::nullopt;
    }
}

// A C character constant ('a', '\'', '\341') or a number.
std::optional<uint32_t> constant(std::string_view s)
{
    s = trim(s);
    // Anything that is not quoted with at least one character inside falls back to a plain number.
    if (s.size() < 3 || s.front() != '\'' || s.back() != '\'')
        return number(s);
    s = s.substr(1, s.size() - 2);
    // A single unescaped character is its own code: 'a' gives 97.
    if (s.size() == 1)
        return static_cast<unsigned char>(s[0]);
    if (s[0] != '\\')
        return std::nullopt;
    s.remove_prefix(1);
    // A one-character non-digit escape: \n and \t become their control codes, and any other (such
    // as \' or \\) the character itself.
    if (s.size() == 1 && !std::isdigit(static_cast<unsigned char>(s[0]))) {
        switch (s[0]) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        default:
            return static_cast<unsigned char>(s[0]);
        }
    }
    // Otherwise the escape is octal: '\341' gives 3*64 + 4*8 + 1 = 225. Any character outside 0-7
    // rejects it.
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '7')
            return std::nullopt;
        v = v * 8 + static_cast<uint32_t>(c - '0');
    }
    return v;
}

} // namespace

// Collects every "NAME[NR_KEYS] = {...}" array under the word before its bracket. It then maps the
// entries of key_maps to modifier-set indexes by position, and last reads the optional accent
// table. One malformed number or accent entry rejects the whole text.
std::optional<Table> parseMktable(std::string_view text)
{
    Table table;
    std::map<std::string, std::vector<uint16_t>, std::less<>> arrays;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find("[NR_KEYS] = {", from);
        if (at == std::string_view::npos)
            break;
        // The name is the word after the last space before the bracket. If there is no space,
        // rfind gives npos and +1 wraps to 0, the start of the text.
        const std::size_t name_start = text.rfind(' ', at) + 1;
        const std::string name(text.substr(name_start, at - name_start));
        std::size_t end = 0;
        const auto body = block(text, "[NR_KEYS] = {", at, &end);
        if (!body)
            return std::nullopt;
        std::vector<uint16_t> values;
        for (std::string_view v : split(*body, ',')) {
            // Empty pieces, such as the one after a trailing comma, are skipped rather than read
            // as zero.
            if (v.empty())
                continue;
            const auto n = number(v);
            if (!n)
                return std::nullopt;
            values.push_back(static_cast<uint16_t>(*n));
        }
        arrays[name] = std::move(values);
        // The next search resumes after this array's "};", so the same array is not found again.
        from = end;
    }
    // key_maps is required; a text without it is rejected even if arrays were found.
    const auto key_maps = block(text, "key_maps[MAX_NR_KEYMAPS] = {");
    if (!key_maps)
        return std::nullopt;
    // Entries are counted by position, so the index is the modifier set. A name that matches no
    // collected array leaves that set out of table.maps.
    int index = 0;
    for (std::string_view name : split(*key_maps, ',')) {
        if (const auto found = arrays.find(name); found != arrays.end())
            table.maps[index] = found->second;
        ++index;
    }
    // The accent table is optional; a text without it yields an empty accents list.
    if (const auto accents = block(text, "accent_table[MAX_DIACR] = {")) {
        std::string_view rest = *accents;
        for (;;) {
            const std::size_t open = rest.find('{');
            if (open == std::string_view::npos)
                break;
            // The entry ends at the first "}" outside a character constant,
            // which may hold a brace, a comma or an escaped quote.
            std::vector<std::string_view> parts;
            std::size_t start = open + 1, close = std::string_view::npos;
            bool quoted = false;
            for (std::size_t i = open + 1; i < rest.size() && close == std::string_view::npos; ++i) {
                // Inside quotes a backslash skips the next character, so in '\'' the escaped quote
                // does not close the constant.
                if (quoted && rest[i] == '\\') {
                    ++i;
                } else if (rest[i] == '\'') {
                    quoted = !quoted;
                } else if (!quoted && rest[i] == ',') {
                    parts.push_back(rest.substr(start, i - start));
                    start = i + 1;
                } else if (!quoted && rest[i] == '}') {
                    parts.push_back(rest.substr(start, i - start));
                    close = i;
                }
            }
            if (close == std::string_view::npos)
                return std::nullopt;
            // An entry must have exactly three fields, in the order diacritic, base, result.
            if (parts.size() != 3)
                return std::nullopt;
            const auto d = constant(parts[0]), b = constant(parts[1]), r = constant(parts[2]);
            if (!d || !b || !r)
                return std::nullopt;
            table.accents.push_back({*d, *b, *r});
            // Drops everything through this entry's closing brace before looking for the next '{'.
            rest.remove_prefix(close + 1);
        }
    }
    return table;
}

std::optional<uint32_t> typedCharacter(uint16_t action)
{
    // Below 0xf000 a Unicode character; above, a type in the high byte.
    uint32_t c = action;
    if (action >= 0xf000) {
        // The type is the high byte minus 0xf0: 0xf30a gives type 3 (Pad) with value 0x0a, which
        // is '+' in `pad`.
        const unsigned type = (action >> 8) - 0xf0;
        const unsigned value = action & 0xff;
        constexpr unsigned Latin = 0, Pad = 3, Letter = 11;
        // The keypad with NumLock on; Enter types no character.
        static constexpr std::string_view pad("0123456789+-*/\0,.", 17);
        // The keypad's parentheses come after KP_MinPlus.
        static constexpr std::string_view pad_after("()", 2);
        // Latin and Letter actions type their low byte directly: 0xfb61 is type 11, value 0x61, so
        // 'a'.
        if (type == Latin || type == Letter)
            c = value;
        else if (type == Pad && value < pad.size() && pad[value] != '\0')
            c = static_cast<unsigned char>(pad[value]);
        else if (type == Pad && value == 17)
            c = 0xb1; // KP_MinPlus
        else if (type == Pad && value >= 18 && value - 18 < pad_after.size())
            c = static_cast<unsigned char>(pad_after[value - 18]);
        else
            return std::nullopt;
    }
    // Applies to both paths: C0 codes below 0x20 and the range 0x7f..0x9f type nothing. Latin
    // 0xf01b, for example, has value 27 and is dropped.
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return std::nullopt;
    return c;
}

// Only the high byte is compared, so every action 0xf4xx or 0xfdxx counts as dead, whatever its
// low byte.
bool isDeadKey(uint16_t action)
{
    constexpr unsigned Dead = 0xf4, DeadCharacter = 0xfd;
    return (action >> 8) == Dead || (action >> 8) == DeadCharacter;
}

// Indexes zmap records by (key code, modifier set), where a later duplicate overwrites an earlier
// one. It then checks every cell of every loadkeys set and every accent entry, counting matches
// and collecting misses.
Comparison compare(const Table &table, const ZKeyboardMap::Zmap &zmap)
{
    Comparison out;
    std::map<std::pair<int, int>, const ZKeyboardMap::Mapping *> records;
    for (const ZKeyboardMap::Mapping &m : zmap.keymap)
        records[{m.keycode, m.modifiers}] = &m;
    for (const auto &[set, actions] : table.maps) {
        // Key code 0 is never compared, since the loop starts at 1.
        for (std::size_t keycode = 1; keycode < actions.size(); ++keycode) {
            const bool dead = isDeadKey(actions[keycode]);
            // For a dead key `wanted` holds the raw action, not a character, because only its
            // deadness is checked.
            const auto c = dead ? std::optional<uint32_t>(actions[keycode]) : typedCharacter(actions[keycode]);
            // Cells that type nothing visible are neither counted nor reported as missed.
            if (!c)
                continue;
            ++out.cells;
            const auto found = records.find({static_cast<int>(keycode), set});
            const ZKeyboardMap::Mapping *m = found == records.end() ? nullptr : found->second;
            const std::optional<uint16_t> got = m ? std::optional(m->unicode) : std::nullopt;
            // A dead key is kept as a dead key; which accent it has shows in
            // the compose rules.
            if (dead ? m && (m->flags & ZKeyboardMap::IsDead) : got == *c)
                ++out.kept;
            else
                out.misses.push_back({static_cast<int>(keycode), set, *c, got, dead});
        }
    }
    // Rules must match on all three values, so the same accent and base with a different result
    // counts as missed.
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> rules;
    for (const ZKeyboardMap::Composing &c : zmap.keycompose)
        rules.insert({c.first, c.second, c.result});
    for (const Accent &a : table.accents) {
        ++out.accents;
        if (rules.count({a.diacritic, a.base, a.result}))
            ++out.accents_kept;
        else
            out.accents_missed.push_back(a);
    }
    return out;
}

} // namespace loadkeys
