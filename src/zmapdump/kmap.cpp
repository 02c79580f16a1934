// SPDX-License-Identifier: MIT
// --kmap: a zmap as keymap source that kmap2zmap, and where its language
// suffices keyconv, turns back into the same bytes. Each record's symbol is
// found among the few that could give its key code (the names of the code, a
// letter, a system key, the U+XXXX form, each with the modifier prefixes its
// bits need) and kept only when keyconv's resolver gives exactly the record
// back; kmap2zmap resolves those names first, the same way. A record no name
// gives is written in kmap2zmap's Zv(...) form.
#include "kmap.h"

#include <algorithm>
#include <iterator>

#include "keynames.h"
#include "model/format.h"
#include "reader/compose.h"
#include "symbols/resolver.h"
#include "symbols/symboltables.h"
#include "zmapdump.h"

namespace zmapdump {

using namespace ZKeyboardMap;
namespace format = keyconv::format;
namespace symbols = keyconv::symbols;

namespace {

// The key code bits that modifier prefixes add (meta_ and altgr_ give the
// Alt bit; nothing gives the Meta bit).
constexpr uint32_t PrefixBits = format::ZvShift | format::ZvControl | format::ZvAlt;

// Modifier sets that a single-letter line fills: every combination of
// Shift, AltGr, Control and Alt.
constexpr std::size_t LetterSets = 16;

bool gives(std::string_view symbol, const Mapping &m)
{
    const keyconv::ResolvedSymbol r = keyconv::resolveSymbol(symbol);
    return r.resolved && r.unicode == m.unicode && r.zvcode == m.zvcode && r.flags == m.flags
           && r.special == m.special;
}

bool isAsciiLetter(uint16_t u) { return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'); }

std::string prefixWords(uint32_t bits, bool lower_case)
{
    std::string words;
    if (bits & format::ZvShift)
        words += lower_case ? "shift_" : "Shift_";
    if (bits & format::ZvControl)
        words += lower_case ? "control_" : "Control_";
    if (bits & format::ZvAlt)
        words += lower_case ? "alt_" : "Alt_";
    return words;
}

std::string unicodeForm(uint16_t unicode) { return formatText("U+%04X", unsigned(unicode)); }

std::string systemName(uint16_t special)
{
    if (special >= SystemConsoleFirst && special <= SystemConsoleLast)
        return std::string(symbols::console_prefix)
               + std::to_string(special - SystemConsoleFirst + 1);
    for (std::size_t i = 0; i < symbols::symbol_system_size; ++i) {
        if (symbols::symbol_system[i].code == special)
            return std::string(symbols::symbol_system[i].symbol);
    }
    return "";
}

// The names that could stand for the key `base` of record `m`: a system
// key's name, the symbol table's names of the code, the letters of a
// letter's code (the one that gives the record's character first).
std::vector<std::string> namesOf(uint32_t base, const Mapping &m)
{
    std::vector<std::string> names;
    if ((m.flags & IsSystem) && base == format::EscapeKey) {
        if (std::string name = systemName(m.special); !name.empty())
            names.push_back(std::move(name));
    }
    if (base != format::NoKey) {
        for (std::size_t i = 0; i < symbols::symbol_map_size; ++i) {
            if (symbols::symbol_map[i].zvcode == base)
                names.emplace_back(symbols::symbol_map[i].symbol);
        }
    }
    if (base >= 'A' && base <= 'Z') {
        const std::string upper(1, static_cast<char>(base));
        const std::string lower(1, static_cast<char>(base + 0x20));
        names.push_back(m.unicode == base ? upper : lower);
        names.push_back(m.unicode == base ? lower : upper);
    }
    return names;
}

Loss classify(const Mapping &m, uint32_t prefix_bits, const std::vector<std::string> &names)
{
    if (m.zvcode & format::ZvMeta)
        return Loss::MetaBit;
    if (m.flags & ~format::KnownFlags)
        return Loss::FlagsDiffer;
    const uint32_t base = m.zvcode & ~prefix_bits;
    if (names.empty()) {
        // Only the U+XXXX form gives this key code, and it takes no prefix.
        const bool unicode_code = base == format::NoKey
                                  || (base >= format::FirstLatin1Key
                                      && base <= format::LastLatin1Key && base == m.unicode);
        if (!unicode_code) {
            if (base & format::ZvKeypad)
                return Loss::KeypadBit;
            if (base >= format::FirstDeadKey && base <= format::LastDeadKey)
                return Loss::UnnamedDeadKey;
            return Loss::UnnamedKey;
        }
        if (prefix_bits)
            return Loss::CharacterPrefix;
        if (base == format::NoKey && m.unicode >= format::FirstLatin1Key
            && m.unicode <= format::LastLatin1Key)
            return Loss::Latin1WithoutCode;
        return Loss::FlagsDiffer;
    }
    for (bool lower_case : {false, true}) {
        for (const std::string &name : names) {
            const keyconv::ResolvedSymbol r
                = keyconv::resolveSymbol(prefixWords(prefix_bits, lower_case) + name);
            if (r.resolved && r.unicode == m.unicode && r.zvcode == m.zvcode)
                return Loss::FlagsDiffer;
        }
    }
    return Loss::OtherCharacter;
}

// The records that a single-letter line with a symbol giving `base` makes,
// for the modifier sets 0 to 15.
std::array<Mapping, LetterSets> letterExpansion(const Mapping &base)
{
    const uint16_t u = base.unicode;
    const bool upper = u >= 'A' && u <= 'Z';
    const uint16_t other = upper ? u + 0x20 : u - 0x20;
    const uint16_t lower = upper ? u + 0x20 : u;
    std::array<Mapping, LetterSets> records{};
    for (std::size_t set = 0; set < LetterSets; ++set) {
        Mapping &r = records[set];
        r = base;
        r.modifiers = static_cast<uint8_t>(set);
        r.special = 0;
        const bool control = set & ModControl, alt = set & ModAlt;
        r.unicode = control ? lower : (set == 1 || set == 3) ? other : u;
        if (control)
            r.zvcode |= format::ZvControl;
        if (alt)
            r.zvcode |= format::ZvAlt;
    }
    return records;
}

// The modifier words of a set as they stand before "keycode".
std::string sourceWords(uint8_t set)
{
    std::string words = modifierWords(set);
    std::replace(words.begin(), words.end(), '+', ' ');
    return words;
}

// Bytes that would end or disturb a comment line are shown as \xNN.
std::string commentText(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            out += formatText("\\x%02x", unsigned(byte));
        else
            out += c;
    }
    return out;
}

std::string columnsText(const std::vector<uint8_t> &sets)
{
    std::string text;
    for (std::size_t i = 0; i < sets.size();) {
        std::size_t j = i;
        while (j + 1 < sets.size() && sets[j + 1] == sets[j] + 1)
            ++j;
        if (!text.empty())
            text += ',';
        text += std::to_string(sets[i]);
        if (j > i)
            text += '-' + std::to_string(sets[j]);
        i = j + 1;
    }
    return text;
}

// The character sets a compose line may choose besides Latin-1: single-byte
// sets without state, which decode each byte on its own into one character.
constexpr const char *ComposeCharsets[] = {
    "ISO-8859-15", "ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4",  "ISO-8859-5",  "ISO-8859-6",
    "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11", "ISO-8859-13",
    "ISO-8859-14", "ISO-8859-16", "KOI8-R",      "KOI8-U",      "KOI8-T",      "CP1250",
    "CP1251",      "CP1252",      "CP1253",      "CP1254",      "CP1256",      "CP1257",
    "CP437",       "CP850",       "CP852",       "CP866",       "ARMSCII-8",   "GEORGIAN-PS",
    "PT154",       "TIS-620",     "VISCII",      "CP1133",      "MACINTOSH",   "MAC-SAMI",
    "ISO-8859-9E",
};

} // namespace

std::string_view lossText(Loss loss)
{
    switch (loss) {
    case Loss::KeycodeRange:
        return "a key code outside 1..767";
    case Loss::Nothing:
        return "neither a character nor a key";
    case Loss::MetaBit:
        return "the Meta bit in the key code, which no symbol gives";
    case Loss::UnnamedKey:
        return "a Zv key code that no symbol name has";
    case Loss::UnnamedDeadKey:
        return "a dead key that no symbol name has (keyconv names six)";
    case Loss::KeypadBit:
        return "the keypad bit on a key that no keypad symbol has";
    case Loss::CharacterPrefix:
        return "a key code only U+XXXX gives, with modifier bits, which that form cannot add";
    case Loss::Latin1WithoutCode:
        return "a Latin-1 character without its own key code (U+XXXX gives both)";
    case Loss::OtherCharacter:
        return "a character other than the one the names of its key code give";
    case Loss::FlagsDiffer:
        return "flags or a special value that no symbol gives with this key code";
    case Loss::Repeated:
        return "a key code and modifier set given again (keyconv keeps the last)";
    case Loss::OutOfOrder:
        return "out of order (keyconv writes the records sorted)";
    case Loss::ComposeCharacter:
        return "a character that no byte of a single-byte character set gives";
    case Loss::ComposeCharset:
        return "characters that no single-byte character set holds together";
    case Loss::NoKeys:
        return "no mapping record (no source without keys converts)";
    case Loss::InvalidRecord:
        return "a value that no valid zmap holds (see zmapdump --check)";
    case Loss::InvalidRule:
        return "0xffff, no character, in an operand or the result";
    }
    return "";
}

Spelling spellRecord(const Mapping &m)
{
    if (m.zvcode == format::NoKey && m.unicode == format::NoCharacter)
        return {"", Loss::Nothing};
    const std::string mark = (m.flags & IsLetter) ? "+" : "";
    const uint32_t prefix_bits = m.zvcode & PrefixBits;
    const std::vector<std::string> names = namesOf(m.zvcode & ~prefix_bits, m);
    // Prefixes in the usual spelling, then in lower case, which no synonym
    // ("Control_h" is BackSpace) can take for a name of its own.
    for (bool lower_case : {false, true}) {
        const std::string prefix = mark + prefixWords(prefix_bits, lower_case);
        for (const std::string &name : names) {
            std::string symbol = prefix;
            symbol += name;
            if (gives(symbol, m))
                return {std::move(symbol), {}};
        }
        if (!prefix_bits)
            break;
    }
    if (!prefix_bits && m.unicode != format::NoCharacter) {
        std::string symbol = mark + unicodeForm(m.unicode);
        if (gives(symbol, m))
            return {std::move(symbol), {}};
    }
    return {"", classify(m, prefix_bits, names)};
}

std::string zvForm(const Mapping &m)
{
    std::string form = formatText("Zv(0x%08x,U+%04X", unsigned(m.zvcode), unsigned(m.unicode));
    if (m.flags != 0 || m.special != 0)
        form += formatText(",0x%02x", unsigned(m.flags));
    if (m.special != 0)
        form += formatText(",0x%04x", unsigned(m.special));
    return form + ")";
}

namespace {

// Whether the record's values are those of a valid zmap, which kmap2zmap's
// Zv(...) form accepts (the key code and its order are checked apart).
bool validValues(const Mapping &m)
{
    Mapping values = m;
    values.keycode = format::MinKeycode;
    ProblemList problems;
    checkMapping(values, nullptr, 0, problems);
    return problems.total() == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Compose rules.

struct ComposeSource::Charset {
    std::string name;
    std::vector<std::pair<uint16_t, uint8_t>> bytes; // by character; the first byte of each

    std::optional<uint8_t> byteOf(uint16_t u) const
    {
        const auto at = std::lower_bound(bytes.begin(), bytes.end(), std::pair<uint16_t, uint8_t>(u, 0));
        if (at == bytes.end() || at->first != u)
            return std::nullopt;
        return at->second;
    }
};

namespace {

// Latin-1, every file's character set: bytes 1 to 255 are U+0001 to U+00FF.
std::optional<uint8_t> latin1Byte(uint16_t u)
{
    if (u >= 1 && u <= 0xff)
        return static_cast<uint8_t>(u);
    return std::nullopt;
}

// A compose operand for the byte: a quoted character where it is printable
// ASCII, its decimal value otherwise.
std::string operand(uint8_t byte)
{
    if (byte == '\'')
        return "'\\''";
    if (byte > 0x20 && byte < 0x7f)
        return std::string("'") + static_cast<char>(byte) + "'";
    return std::to_string(byte);
}

// The character sets a compose line may choose, each read once through
// the C library's decoder: a table that never changes after that.
const std::vector<ComposeSource::Charset> &composeCharsets()
{
    static const std::vector<ComposeSource::Charset> sets = [] {
        std::vector<ComposeSource::Charset> made;
        for (const char *name : ComposeCharsets) {
            keyconv::TextDecoder decoder;
            if (!decoder.setCharset(name))
                continue;
            ComposeSource::Charset set{name, {}};
            for (unsigned byte = 1; byte <= 0xff; ++byte) {
                const char b = static_cast<char>(byte);
                const std::u16string text = decoder.decode(std::string_view(&b, 1));
                if (text.size() == 1)
                    set.bytes.emplace_back(static_cast<uint16_t>(text.front()),
                                           static_cast<uint8_t>(byte));
            }
            // The first byte of a character wins.
            std::stable_sort(set.bytes.begin(), set.bytes.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            set.bytes.erase(std::unique(set.bytes.begin(), set.bytes.end(),
                                        [](const auto &a, const auto &b) { return a.first == b.first; }),
                            set.bytes.end());
            made.push_back(std::move(set));
        }
        return made;
    }();
    return sets;
}

// The first set that holds all three characters of `c`.
const ComposeSource::Charset *charsetFor(const Composing &c)
{
    for (const ComposeSource::Charset &set : composeCharsets()) {
        if (set.byteOf(c.first) && set.byteOf(c.second) && set.byteOf(c.result))
            return &set;
    }
    return nullptr;
}

} // namespace

ComposeSource::ComposeSource() = default;
ComposeSource::~ComposeSource() = default;

std::string ComposeSource::lines(const Composing &c, std::optional<Loss> &loss, bool &lost)
{
    loss.reset();
    lost = false;
    if (c.first == format::NoCharacter || c.second == format::NoCharacter
        || c.result == format::NoCharacter) {
        lost = true;
        return "# cannot be written (" + std::string(lossText(Loss::InvalidRule))
               + "): " + composeLine(c) + "\n";
    }
    const auto byteIn = [](const Charset *set, uint16_t u) {
        return set ? set->byteOf(u) : latin1Byte(u);
    };
    const auto holds = [&](const Charset *set) {
        return byteIn(set, c.first) && byteIn(set, c.second) && byteIn(set, c.result);
    };
    // kmap2zmap's form, where keyconv's cannot say the rule.
    const auto unicodeLine = [&](Loss why) {
        loss = why;
        return "compose " + unicodeForm(c.first) + " " + unicodeForm(c.second) + " to "
               + unicodeForm(c.result) + "  # " + composeLine(c) + "\n";
    };
    std::string text;
    const Charset *set = m_current;
    if (!holds(set)) {
        set = holds(nullptr) ? nullptr : charsetFor(c);
        if (!set && !holds(nullptr)) {
            // Each character alone, in Latin-1 or any other set?
            bool each = true;
            for (const uint16_t u : {c.first, c.second, c.result}) {
                Composing alone{u, u, u};
                each = each && (latin1Byte(u) || charsetFor(alone));
            }
            return unicodeLine(each ? Loss::ComposeCharset : Loss::ComposeCharacter);
        }
        text += "charset \"" + std::string(set ? set->name : "iso-8859-1") + "\"\n";
        m_check.setCharset(set ? set->name : "iso-8859-1");
        m_current = set;
    }
    const std::string operands[3] = {operand(*byteIn(set, c.first)),
                                     operand(*byteIn(set, c.second)),
                                     operand(*byteIn(set, c.result))};
    // What keyconv reads from these operands, with the same decoder state.
    uint16_t read[3] = {format::NoCharacter, format::NoCharacter, format::NoCharacter};
    for (int i = 0; i < 3; ++i)
        keyconv::decodeComposeOperand(operands[i], m_check, read[i]);
    if (read[0] != c.first || read[1] != c.second || read[2] != c.result)
        return text + unicodeLine(Loss::ComposeCharset);
    text += "compose " + operands[0] + " " + operands[1] + " to " + operands[2];
    if (operands[0][0] != '\'' || operands[1][0] != '\'' || operands[2][0] != '\'')
        text += "  # " + composeLine(c);
    return text + "\n";
}

// ---------------------------------------------------------------------------
// The whole source.

// One line of source: the words up to "=", the symbols, a comment after
// them. A line without head is a comment line.
struct KmapSource::SourceLine {
    std::string head;
    std::vector<std::string> symbols;
    bool aligned = false; // the symbols stand in the keymaps columns
    std::string comment;
};

KmapSource::KmapSource(std::string_view file_name, const std::vector<Mapping> &keymap,
                       uint32_t compose_count)
    : m_file_name(file_name), m_keymap(keymap), m_compose_count(compose_count)
{
}

void KmapSource::lose(Loss loss, uint64_t count)
{
    m_lost[static_cast<std::size_t>(loss)] += count;
    m_total_lost += count;
}

namespace {

// The keymaps columns of a source: every modifier set that a record uses, in
// ascending order, and the column of each.
struct KeymapColumns {
    std::vector<uint8_t> sets;
    std::array<std::size_t, format::ModifierSets> column{};
};

KeymapColumns keymapColumns(const std::vector<Mapping> &records)
{
    std::array<bool, format::ModifierSets> used{};
    for (const Mapping &m : records)
        used[m.modifiers] = true;
    KeymapColumns columns;
    for (uint32_t set = 0; set < format::ModifierSets; ++set) {
        if (used[set]) {
            columns.column[set] = columns.sets.size();
            columns.sets.push_back(static_cast<uint8_t>(set));
        }
    }
    return columns;
}

// Whether the first sixteen records of a key are those of the modifier sets
// 0 to 15, which a line of a single letter fills.
bool hasLetterSets(const Mapping *key, std::size_t count)
{
    if (count < LetterSets)
        return false;
    for (std::size_t i = 0; i < LetterSets; ++i) {
        if (key[i].modifiers != i)
            return false;
    }
    return true;
}

// The symbol of a single-letter line that makes the key's sets 0 to 15 with
// the fewest records to write over afterwards (marked in `covered`: the
// records the letter line makes as they are), or "" where writing the records
// one by one is no longer. A letter line is never used where a record it
// leaves behind could not be written over: that would be a wrong record, not
// a missing one.
std::string letterLine(const Mapping *key, const std::vector<Spelling> &spelled,
                       std::vector<bool> &covered)
{
    std::string symbol;
    std::pair<std::size_t, std::size_t> best{0, LetterSets}; // records lost, lines
    for (std::size_t i = 0; i < LetterSets; ++i)
        best.first += spelled[i].symbol.empty();
    for (const std::size_t from : {0, 2, 1, 3}) {
        Mapping base = key[from];
        base.special = 0;
        if (!isAsciiLetter(base.unicode))
            continue;
        if (from == 1 || from == 3)
            base.unicode ^= 0x20; // the other case
        const Spelling letter = spellRecord(base);
        if (letter.symbol.empty())
            continue;
        const std::array<Mapping, LetterSets> made = letterExpansion(base);
        std::pair<std::size_t, std::size_t> cost{0, 1};
        for (std::size_t i = 0; i < LetterSets; ++i) {
            if (!sameValues(made[i], key[i])) {
                cost.first += spelled[i].symbol.empty();
                ++cost.second;
            }
        }
        if (cost.first == 0 && cost < best) {
            best = cost;
            symbol = letter.symbol;
            for (std::size_t i = 0; i < LetterSets; ++i)
                covered[i] = sameValues(made[i], key[i]);
        }
    }
    return symbol;
}

std::string lostComment(Loss loss)
{
    return "cannot be written (" + std::string(lossText(loss)) + "):";
}

} // namespace

std::vector<Mapping> KmapSource::orderedRecords()
{
    std::vector<Mapping> sorted = m_keymap;
    bool ordered = true;
    for (std::size_t i = 1; i < m_keymap.size(); ++i) {
        if (m_keymap[i] < m_keymap[i - 1])
            lose(Loss::OutOfOrder);
        ordered = ordered && m_keymap[i - 1] < m_keymap[i];
    }
    if (ordered)
        return sorted;
    std::stable_sort(sorted.begin(), sorted.end());
    std::vector<Mapping> unique;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i + 1 < sorted.size() && !(sorted[i] < sorted[i + 1]))
            lose(Loss::Repeated);
        else
            unique.push_back(sorted[i]);
    }
    return unique;
}

void KmapSource::extend(Loss loss)
{
    ++m_extended[static_cast<std::size_t>(loss)];
    ++m_total_extended;
}

void KmapSource::keyLines(const Mapping *key, std::size_t count,
                          const std::array<std::size_t, format::ModifierSets> &column,
                          std::vector<SourceLine> &lines)
{
    const auto lost = [&](const Mapping &m, Loss loss) {
        lose(loss);
        lines.push_back({"", {}, false, lostComment(loss)});
        lines.push_back({"", {}, false, mappingLine(m)});
    };
    const uint16_t keycode = key[0].keycode;
    if (keycode < format::MinKeycode || keycode > format::MaxKeycode) {
        for (std::size_t i = 0; i < count; ++i)
            lost(key[i], Loss::KeycodeRange);
        return;
    }
    // The symbol of each record: a name where keyconv has one, else
    // kmap2zmap's form; none for values no valid zmap holds.
    std::vector<Spelling> spelled(count);
    std::vector<bool> extended(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        spelled[i] = spellRecord(key[i]);
        if (!spelled[i].symbol.empty())
            continue;
        if (!validValues(key[i])) {
            spelled[i].loss = Loss::InvalidRecord;
            continue;
        }
        extended[i] = true;
        spelled[i].symbol = zvForm(key[i]);
    }

    std::vector<bool> covered(count, false);
    const std::string letter = hasLetterSets(key, count) ? letterLine(key, spelled, covered) : "";

    const std::string keycode_text = formatText("keycode %3u =", unsigned(keycode));
    const std::size_t first_line = lines.size();
    if (!letter.empty()) {
        lines.push_back({keycode_text, {letter}, false, ""});
        // kmap2zmap reads a letter line as the console does: a letter that
        // Caps Lock changes in every map the keymap uses. Where that is not
        // what keyconv makes of it, the source asks for keyconv's reading.
        const bool caps = keyconv::resolveSymbol(letter).flags & IsLetter;
        // (A plain line after it would also change the letter itself.)
        if (!caps || m_high_columns || !covered[0])
            m_keyconv_letters = true;
    }
    // One line in the keymaps columns where it fills at least half of them,
    // else one line per record with its modifier words; after a letter line
    // always the latter, which leaves the letter's maps as they are. No line
    // but a letter line holds a single symbol without modifier words ("plain"
    // for the plain map): keyconv and kmap2zmap read such a line differently.
    std::size_t real = 0, length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (covered[i] || spelled[i].symbol.empty())
            continue;
        ++real;
        length = std::max(length, column[key[i].modifiers] + 1);
    }
    if (letter.empty() && real >= 2 && real * 2 >= length) {
        SourceLine line{keycode_text, std::vector<std::string>(length, "VoidSymbol"), true, ""};
        for (std::size_t i = 0; i < count; ++i) {
            if (!spelled[i].symbol.empty())
                line.symbols[column[key[i].modifiers]] = spelled[i].symbol;
        }
        lines.push_back(std::move(line));
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            if (covered[i] || spelled[i].symbol.empty())
                continue;
            lines.push_back({sourceWords(key[i].modifiers) + " " + keycode_text, {spelled[i].symbol}, false, ""});
        }
    }
    if (const std::string_view name = linuxKeyName(keycode); lines.size() > first_line && !name.empty())
        lines[first_line].comment = name;
    for (std::size_t i = 0; i < count; ++i) {
        if (extended[i] && !covered[i])
            extend(spelled[i].loss);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (spelled[i].symbol.empty())
            lost(key[i], spelled[i].loss);
    }
}

namespace {

// "12 mapping records" or "1 compose rule" and the like.
std::string counted(uint64_t n, bool compose)
{
    return std::to_string(n) + (compose ? " compose rule" : " mapping record") + (n == 1 ? "" : "s");
}

bool isComposeLoss(Loss loss)
{
    return loss == Loss::ComposeCharacter || loss == Loss::ComposeCharset || loss == Loss::InvalidRule;
}

} // namespace

std::string KmapSource::keys(const std::vector<Composing> &first_rules, bool all_rules)
{
    // The records as keyconv writes them: sorted, each key code and
    // modifier set once, the last one given winning.
    const std::vector<Mapping> records = orderedRecords();
    if (records.empty())
        lose(Loss::NoKeys);
    const KeymapColumns columns = keymapColumns(records);
    m_high_columns = !columns.sets.empty() && columns.sets.back() >= LetterSets;
    std::vector<SourceLine> lines;
    for (std::size_t begin = 0; begin < records.size();) {
        std::size_t end = begin;
        while (end < records.size() && records[end].keycode == records[begin].keycode)
            ++end;
        keyLines(records.data() + begin, end - begin, columns.column, lines);
        begin = end;
    }
    // The compose rules as compose() will write them, to know beforehand
    // what only kmap2zmap reads.
    {
        ComposeSource rehearsal;
        for (const Composing &c : first_rules) {
            std::optional<Loss> loss;
            bool lost = false;
            rehearsal.lines(c, loss, lost);
            if (loss)
                extend(*loss);
            m_header_lost = m_header_lost || lost;
        }
        m_rehearsed = all_rules ? UINT64_MAX : first_rules.size();
    }

    // Each keymaps column as wide as its widest symbol.
    std::vector<std::size_t> widths(columns.sets.size(), 0);
    for (const SourceLine &line : lines) {
        if (!line.aligned)
            continue;
        for (std::size_t i = 0; i < line.symbols.size(); ++i)
            widths[i] = std::max(widths[i], line.symbols[i].size());
    }

    std::string text = "# Keymap source of the zmap '" + commentText(m_file_name)
                       + "', written by zmapdump --kmap.\n"
                       + "# " + std::to_string(m_keymap.size()) + " mapping records, "
                       + std::to_string(m_compose_count) + " compose rules.\n";
    if (m_total_extended == 0) {
        text += "# keyconv and kmap2zmap both make the same zmap of it.\n";
    } else {
        text += "# kmap2zmap makes the same zmap of it. keyconv does not: its language cannot say\n";
        for (std::size_t i = 0; i < LossKinds; ++i) {
            if (m_extended[i] != 0)
                text += "#   " + counted(m_extended[i], isComposeLoss(static_cast<Loss>(i))) + ": "
                        + std::string(lossText(static_cast<Loss>(i))) + "\n";
        }
        text += "# which stand in kmap2zmap's own forms, Zv(...) and U+XXXX compose operands.\n";
    }
    if (m_total_lost != 0 || m_header_lost)
        text += "# What no valid zmap holds stands below as comments (\"cannot be written\").\n";
    if (!columns.sets.empty())
        text += "keymaps " + columnsText(columns.sets) + "\n";
    if (m_keyconv_letters) {
        // keyconv ignores the line.
        text += "# A line of one letter fills the maps 0 to 15 as keyconv fills them (kmap2zmap).\n"
                "keyconv_letters\n";
    }
    if (m_compose_count == 0
        && std::any_of(records.begin(), records.end(), [](const Mapping &m) { return m.flags & IsDead; })) {
        // Dead keys without compose rules: kmap2zmap would add the
        // console's own, keyconv ignores the line.
        text += "# No compose rules, not even the console's own (kmap2zmap).\nno_default_compose\n";
    }
    for (const SourceLine &line : lines) {
        if (line.head.empty()) {
            text += "# " + line.comment + "\n";
            continue;
        }
        text += line.head;
        for (std::size_t i = 0; i < line.symbols.size(); ++i) {
            text += ' ';
            text += line.symbols[i];
            if (line.aligned && i + 1 < line.symbols.size())
                text.append(widths[i] - line.symbols[i].size(), ' ');
        }
        if (!line.comment.empty())
            text += "  # " + line.comment;
        text += '\n';
    }
    return text;
}

std::string KmapSource::compose(const Composing &c)
{
    std::string text;
    if (!m_compose_started) {
        m_compose_started = true;
        text += "\n# Compose rules, in the order of the zmap.\n";
    }
    std::optional<Loss> loss;
    bool lost = false;
    const std::string lines = m_compose.lines(c, loss, lost);
    if (lost)
        lose(Loss::InvalidRule);
    // A rule the header could not know of that only kmap2zmap reads.
    if (loss && m_composed >= m_rehearsed && m_total_extended == 0 && !m_late_extension) {
        m_late_extension = true;
        text += "# From here on only kmap2zmap makes the same zmap of this source.\n";
    }
    ++m_composed;
    return text + lines;
}

std::string KmapSource::report(std::string_view shown) const
{
    if (exact())
        return "";
    std::string text;
    const std::string head = "zmapdump: " + std::string(shown) + ": ";
    for (std::size_t i = 0; i < LossKinds; ++i) {
        if (m_lost[i] == 0)
            continue;
        const auto loss = static_cast<Loss>(i);
        if (loss == Loss::NoKeys)
            text += head + "not written: " + std::string(lossText(loss)) + "\n";
        else
            text += head + std::to_string(m_lost[i])
                    + (loss == Loss::InvalidRule ? " compose rules" : " mapping records")
                    + " cannot be written: " + std::string(lossText(loss)) + "\n";
    }
    text += head + "no converter makes the same zmap of this source\n";
    return text;
}

} // namespace zmapdump
