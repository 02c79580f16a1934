// SPDX-License-Identifier: MIT
// --key and --char: what one key does, and how one character is typed.
#include <algorithm>
#include <tuple>

#include "model/format.h"
#include "platform/textdecoder.h"
#include "symbols/resolver.h"
#include "symbols/symboltables.h"
#include "typing.h"
#include "zmapdump.h"

namespace zmapdump {

using namespace ZKeyboardMap;
namespace format = keyconv::format;

namespace {

std::string plural(std::size_t n, const char *what) { return std::to_string(n) + " " + what; }

// The mapping table part of an answer: a title and a row per record.
std::string rows(const std::vector<Mapping> &records)
{
    const Columns columns = columnsFor(records);
    std::string out(1, '\n');
    out += mappingTitle(columns);
    out += '\n';
    for (const Mapping &m : records)
        out += mappingLine(m, columns) + "\n";
    return out;
}

// "key 40 plain (dead key), key 40 shift": the records that `pick` chooses,
// or `none` when it chooses none.
template <typename Pick>
std::string keyList(const std::vector<Mapping> &keymap, Pick pick, const char *none)
{
    std::string keys;
    for (const Mapping &m : keymap) {
        if (!pick(m))
            continue;
        if (!keys.empty())
            keys += ", ";
        keys += "key " + std::to_string(m.keycode) + " " + modifierWords(m.modifiers);
        if (m.flags & IsDead)
            keys += " (dead key)";
    }
    return keys.empty() ? none : keys;
}

std::string keysTyping(uint16_t c, const std::vector<Mapping> &keymap)
{
    return keyList(keymap, [c](const Mapping &m) { return m.unicode == c; }, "no key");
}

std::string composeKeys(const std::vector<Mapping> &keymap)
{
    const uint32_t compose = composeKeyCode();
    const auto is_compose = [compose](const Mapping &m) {
        return (m.zvcode & ~format::ZvAddedBits) == compose;
    };
    return keyList(keymap, is_compose, "none in this map");
}

// The bits that make a key send a command rather than type text.
constexpr uint32_t CommandBits = format::ZvControl | format::ZvAlt | format::ZvMeta;

// Each pass of `bits &= bits - 1` clears the lowest set bit, so the loop runs once per set bit:
// 0b0110 becomes 0b0100, then 0, giving 2.
std::size_t bitCount(uint32_t bits)
{
    std::size_t n = 0;
    for (; bits; bits &= bits - 1)
        ++n;
    return n;
}

// The keys to hold and the key to press for a record, the key by what it
// types plain with its key name beside: "Shift+´ (EQUAL)".
std::string press(const Mapping &m, const KeyWords &words)
{
    return pressWord(m.modifiers, words.label(m.keycode));
}

// The easiest record of those `pick` chooses: the fewest modifiers, one that
// types text before one that sends a command, then the lowest key code.
template <typename Pick> const Mapping *easiest(const std::vector<Mapping> &keymap, Pick pick)
{
    const Mapping *best = nullptr;
    const auto cost = [](const Mapping &m) {
        // Tuples compare field by field. A text record beats a command record whatever its
        // modifiers, then fewer modifier bits win, then the lower key code. Shift on key 30 beats
        // Control on key 16. On a full tie, the strict `<` keeps the record met first.
        return std::make_tuple((m.zvcode & CommandBits) != 0, bitCount(m.modifiers), m.keycode);
    };
    for (const Mapping &m : keymap) {
        if (pick(m) && (!best || cost(m) < cost(*best)))
            best = &m;
    }
    return best;
}

// "control+alt" for the command bits of a key code.
std::string commandWords(uint32_t zvcode)
{
    std::string words;
    // Words always come in the order control, alt, meta, whatever the bit values. ZvControl|ZvMeta
    // gives "control+meta".
    for (const auto &[bit, word] : {std::pair{format::ZvControl, "control"},
                                    std::pair{format::ZvAlt, "alt"}, std::pair{format::ZvMeta, "meta"}}) {
        if (zvcode & bit)
            words += (words.empty() ? "" : "+") + std::string(word);
    }
    return words;
}

std::string keyAndSet(const Mapping &m)
{
    return "key " + std::to_string(m.keycode) + " " + modifierWords(m.modifiers);
}

// The short answer: a line per way to type the character, the keys to press
// first and what they are after them.
class Ways {
public:
    void add(std::string keys, std::string what) { m_ways.push_back({std::move(keys), std::move(what)}); }
    std::string text() const
    {
        // Rows are padded to the widest keys column, but never narrower than 20. The sizes come
        // from characterCount rather than byte size.
        std::size_t width = 20;
        for (const auto &w : m_ways)
            width = std::max(width, characterCount(w.first));
        std::string out;
        for (const auto &[keys, what] : m_ways) {
            out += "  ";
            out += keys;
            // Width is at least the count of every row's keys, so this never goes negative. Each
            // row gets at least two spaces before its description.
            out.append(width - characterCount(keys) + 2, ' ');
            out += what;
            out += '\n';
        }
        return out;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_ways;
};

// Ways shown of each kind before the rest are only counted.
constexpr std::size_t ShownWays = 8;

} // namespace

std::string characterName(uint16_t c)
{
    // A character that characterText already gives as U+XXXX is returned as it is, so it does not
    // read "U+0007 (U+0007)".
    std::string text = characterText(c);
    if (text.starts_with("U+"))
        return text;
    return "'" + text + "' (" + formatText("U+%04X", unsigned(c)) + ")";
}

uint32_t composeKeyCode()
{
    // The first symbol table entry named "Compose" gives the code. A table without one yields
    // NoKey.
    for (std::size_t i = 0; i < keyconv::symbols::symbol_map_size; ++i)
        if (keyconv::symbols::symbol_map[i].symbol == "Compose")
            return keyconv::symbols::symbol_map[i].zvcode;
    return format::NoKey;
}

std::optional<uint16_t> parseKeycode(std::string_view text)
{
    // Five digits at most, so the loop cannot overflow. The check below still refuses 65536 to
    // 99999. Leading zeros pass: "00040" is 40.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 0xffff)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::optional<uint16_t> parseCharacter(std::string_view text, std::string &why)
{
    uint32_t value = 0;
    // The size above 2 requires at least one digit after "U+". A bare "U+" falls to the UTF-8
    // branch and is refused there as two characters. Six hex digits at most keep stoul in range,
    // and larger values are refused below.
    if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') {
        const std::string_view digits = text.substr(2);
        if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            })) {
            why = "U+ must be followed by hexadecimal digits";
            return std::nullopt;
        }
        value = static_cast<uint32_t>(std::stoul(std::string(digits), nullptr, 16));
    } else {
        keyconv::TextDecoder utf8;
        if (!utf8.setCharset("UTF-8")) {
            why = "UTF-8 text cannot be decoded here";
            return std::nullopt;
        }
        const std::u16string units = utf8.decode(text);
        // A surrogate pair is joined into one code point only so that the refusal below can name
        // it. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (units.size() == 2 && units[0] >= 0xd800 && units[0] <= 0xdbff)
            value = 0x10000 + ((uint32_t(units[0]) - 0xd800) << 10) + (uint32_t(units[1]) - 0xdc00);
        else if (units.size() == 1 && encodeUtf8(units[0]) == text)
            value = units[0];
        else {
            why = "give one character as UTF-8 text, or U+ and its hexadecimal code";
            return std::nullopt;
        }
    }
    if (value > 0xffff) {
        why = formatText("U+%04X lies beyond U+FFFF: a zmap holds 16-bit characters only",
                         unsigned(value));
        return std::nullopt;
    }
    // The map's value for no character fits in 16 bits but cannot be asked for.
    if (value == format::NoCharacter) {
        why = "U+FFFF stands for no character in a zmap";
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

std::string describeKey(std::string_view file_name, const std::vector<Mapping> &keymap,
                        uint16_t keycode)
{
    // The records keep their order in the map, so the table shows them as the file gives them.
    std::vector<Mapping> records;
    for (const Mapping &m : keymap)
        if (m.keycode == keycode)
            records.push_back(m);
    std::string out = "key code " + std::to_string(keycode) + " in '" + std::string(file_name)
                      + "': ";
    if (records.empty())
        return out + "no mapping record\n";
    return out + plural(records.size(), "mapping records") + "\n" + rows(records);
}

void CharacterQuery::compose(const Composing &c)
{
    // Only rules giving the queried character count. A pair of first and second already kept is
    // skipped, and past KeptRules further rules are only counted in m_more. The duplicate check
    // compares against kept rules alone.
    if (c.result != m_character)
        return;
    const auto same
        = [&](const Composing &k) { return k.first == c.first && k.second == c.second; };
    if (std::any_of(m_rules.begin(), m_rules.end(), same))
        return;
    if (m_rules.size() < KeptRules)
        m_rules.push_back(c);
    else
        ++m_more;
}

std::string CharacterQuery::answer(std::string_view file_name, const std::vector<Mapping> &keymap,
                                   bool verbose) const
{
    // `typing` holds every record of the character. `texting` holds the subset without Control,
    // Alt or Meta bits.
    std::vector<Mapping> typing, texting;
    for (const Mapping &m : keymap) {
        if (m.unicode != m_character)
            continue;
        typing.push_back(m);
        if (!(m.zvcode & CommandBits))
            texting.push_back(m);
    }
    // Keys that type the character as text; only where there are none, the
    // ones that send it with Control or Alt. Each key once, by its easiest
    // record: a dead key or more modifiers only where there is nothing easier.
    const std::vector<Mapping> &candidates = texting.empty() ? typing : texting;
    const auto cost = [](const Mapping &m) {
        // A dead record loses to one that types directly, then fewer modifier bits win. The
        // modifier value itself breaks ties between sets of one bit, so that Shift and AltGr order
        // the same way every run.
        return std::make_tuple((m.flags & IsDead) != 0, bitCount(m.modifiers), m.modifiers);
    };
    struct Key {
        Mapping easiest;
        std::size_t others;
    };
    std::vector<Key> keys;
    // Records are grouped by key code. The first record met becomes the key's entry, and each
    // later one raises `others` and takes its place if cheaper.
    for (const Mapping &m : candidates) {
        auto at = std::find_if(keys.begin(), keys.end(),
                               [&](const Key &k) { return k.easiest.keycode == m.keycode; });
        if (at == keys.end()) {
            keys.push_back({m, 0});
            continue;
        }
        ++at->others;
        if (cost(m) < cost(at->easiest))
            at->easiest = m;
    }
    // Keys are ordered by their easiest record's cost, then by key code, so the easiest ways come
    // first in the answer.
    std::stable_sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
        return std::make_pair(cost(a.easiest), a.easiest.keycode)
               < std::make_pair(cost(b.easiest), b.easiest.keycode);
    });
    // The summary counts the rules only counted as well as those kept.
    const uint64_t rules = m_rules.size() + m_more;
    std::string out = characterName(m_character) + " in '" + std::string(file_name) + "': "
                      + (keys.empty() ? std::string("no key")
                                      : plural(keys.size(), keys.size() == 1 ? "key" : "keys"))
                      + ", "
                      + (rules == 0 ? std::string("no compose rule")
                                    : plural(rules, rules == 1 ? "compose rule" : "compose rules"))
                      + "\n";
    Ways ways;
    const KeyWords words(keymap);
    for (std::size_t i = 0; i < keys.size() && i < ShownWays; ++i) {
        const Mapping &m = keys[i].easiest;
        std::string what = keyAndSet(m);
        if (m.flags & IsDead)
            what += ", a dead key";
        if (m.zvcode & CommandBits)
            what += ", sent with " + commandWords(m.zvcode);
        if (const std::size_t others = keys[i].others)
            what += " (and " + plural(others, others == 1 ? "more modifier set)" : "more modifier sets)");
        ways.add(press(m, words), what);
    }
    const uint32_t compose_key = composeKeyCode();
    const Mapping *compose = easiest(keymap, [compose_key](const Mapping &m) {
        return (m.zvcode & ~format::ZvAddedBits) == compose_key;
    });
    // Compose sequences use records that type the character directly. A dead record would wait for
    // another key instead of giving the character.
    const auto typingText = [&](uint16_t c) {
        return easiest(keymap, [c](const Mapping &m) { return m.unicode == c && !(m.flags & IsDead); });
    };
    for (std::size_t i = 0; i < m_rules.size() && i < ShownWays; ++i) {
        const Composing &c = m_rules[i];
        const std::string rule = "compose rule " + composeLine(c);
        const Mapping *dead = easiest(keymap, [&](const Mapping &m) {
            return m.unicode == c.first && (m.flags & IsDead);
        });
        const Mapping *first = typingText(c.first);
        const Mapping *second = typingText(c.second);
        // For the second character a dead record is accepted too, as in pressing a dead key twice.
        if (!second)
            second = easiest(keymap, [&](const Mapping &m) { return m.unicode == c.second; });
        // A dead-key sequence is preferred to Compose. When neither works, the line names the
        // piece that is missing: the second character first, then the lack of a Compose key, then
        // the first character.
        if (dead && second)
            ways.add(press(*dead, words) + " " + press(*second, words),
                     "dead key " + characterText(c.first) + ", then " + characterText(c.second));
        else if (compose && first && second)
            ways.add("Compose " + press(*first, words) + " " + press(*second, words),
                     "Compose, " + characterText(c.first) + ", " + characterText(c.second));
        else if (!second)
            ways.add("-", rule + ": no key types " + characterText(c.second));
        else if (!compose)
            ways.add("-", rule + ": no dead key gives " + characterText(c.first)
                              + ", and the map has no Compose key");
        else
            ways.add("-", rule + ": no key types " + characterText(c.first));
    }
    out += ways.text();
    // With 11 keys, 8 are shown and the line below reads "3 more keys".
    const std::size_t more_keys = keys.size() > ShownWays ? keys.size() - ShownWays : 0;
    const uint64_t more_rules = rules > ShownWays ? rules - ShownWays : 0;
    // Verbose output leaves this line out because the tables after it list every record and kept
    // rule.
    if (more_keys + more_rules > 0 && !verbose) {
        std::string more;
        if (more_keys > 0)
            more = plural(more_keys, more_keys == 1 ? "more key" : "more keys");
        if (more_rules > 0)
            more += (more.empty() ? "" : " and ")
                    + plural(more_rules, more_rules == 1 ? "more compose rule" : "more compose rules");
        out += "  and " + more + " (--verbose lists them)\n";
    }
    if (!verbose)
        return out;

    // The details: every record, every rule with all keys of its characters.
    if (!typing.empty())
        out += rows(typing);
    // The verbose table shows every record of the character, including those sent with command
    // bits that the short answer left out when text records existed.
    if (m_rules.empty())
        return out;
    out += "\ncompose rules:\n";
    for (const Composing &c : m_rules) {
        out += "  " + composeLine(c) + "\n";
        out += "    first " + characterText(c.first) + ": " + keysTyping(c.first, keymap) + "\n";
        out += "    second " + characterText(c.second) + ": " + keysTyping(c.second, keymap)
               + "\n";
    }
    if (m_more > 0)
        out += "  and " + plural(m_more, "more compose rules") + "\n";
    // This names each Compose record of the whole map, not just the easiest one used above.
    out += "Compose key: " + composeKeys(keymap) + "\n";
    return out;
}

} // namespace zmapdump
