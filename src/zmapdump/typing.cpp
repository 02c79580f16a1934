// SPDX-License-Identifier: MIT
// --type and --keys, and the names of keys.
#include "typing.h"

#include <algorithm>
#include <bit>
#include <tuple>

#include "keynames.h"
#include "model/format.h"
#include "symbols/resolver.h"
#include "symbols/symboltables.h"
#include "typing/typist.h"
#include "zmapdump.h"

namespace zmapdump {

using namespace ZKeyboardMap;
namespace format = keyconv::format;
namespace typing = keyconv::typing;

namespace {

// The key code a Linux key name stands for.
std::optional<uint16_t> namedKey(std::string_view name)
{
    // Made once, and only read after that.
    static const std::unordered_map<std::string_view, uint16_t> codes = [] {
        std::unordered_map<std::string_view, uint16_t> table;
        // Walks every key code up to MaxKeycode and skips codes without a name. emplace keeps the
        // first code seen, so if two codes share a name, the lower one wins.
        for (uint32_t code = 0; code <= format::MaxKeycode; ++code)
            if (const std::string_view n = linuxKeyName(static_cast<uint16_t>(code)); !n.empty())
                table.emplace(n, static_cast<uint16_t>(code));
        return table;
    }();
    const auto at = codes.find(name);
    return at == codes.end() ? std::nullopt : std::optional<uint16_t>(at->second);
}

// "KEY_200", the name of a key code the kernel's header does not name.
constexpr std::string_view CodePrefix = "KEY_";

std::optional<uint16_t> decimal(std::string_view digits)
{
    // Only one to five ASCII digits pass, so stoul sees at most 99999 and cannot throw. Signs and
    // blanks are refused, and leading zeros are allowed: "00042" gives 42, while "65536" is
    // refused by the range check below.
    if (digits.empty() || digits.size() > 5
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const unsigned long value = std::stoul(std::string(digits));
    return value > 0xffff ? std::nullopt : std::optional<uint16_t>(static_cast<uint16_t>(value));
}

std::string upper(std::string text)
{
    // ASCII letters only; bytes of UTF-8 sequences are left as they are.
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// What the typing model does with a record pressed as a character: types
// it, or, for a dead key, sets or gives its accent.
bool typesCharacter(const Mapping &m)
{
    // The added bits are masked off first, so a lock or Compose key carrying extra bits is still
    // recognised. The result is false for modifier records, Caps Lock, Num Lock, Compose, control
    // codes and characters the typing model refuses.
    const uint32_t key = m.zvcode & ~format::ZvAddedBits;
    return !(m.flags & IsModifier) && key != typing::capsLockKey() && key != typing::numLockKey()
           && key != typing::composeKey() && !(m.zvcode & format::ZvControl)
           && typing::typesText(m.unicode);
}

// The modifier key of the map that gives `bit` in modifier set `held`, with
// no bit outside `wanted`: the lowest key code.
const Mapping *modifierKey(const std::vector<Mapping> &keymap, uint8_t held, uint8_t bit,
                           uint8_t wanted)
{
    const Mapping *best = nullptr;
    for (const Mapping &m : keymap) {
        // The record must be on exactly the state `held` built so far, be a modifier that sets
        // `bit`, and set nothing outside `wanted`. On a tie, the lower key code wins.
        if (m.modifiers == held && (m.flags & IsModifier) && (m.special & bit)
            && !(m.special & ~wanted) && (!best || m.keycode < best->keycode))
            best = &m;
    }
    return best;
}

// The easiest Compose key: fewest modifiers, then the lowest key code.
const Mapping *composeRecord(const std::vector<Mapping> &keymap)
{
    const Mapping *best = nullptr;
    // Tuples compare the modifier count first: a Compose on key 127 with no modifiers, cost
    // (0,127), beats one on key 100 with one modifier, cost (1,100).
    const auto cost = [](const Mapping &m) { return std::make_tuple(std::popcount(m.modifiers), m.keycode); };
    for (const Mapping &m : keymap) {
        if ((m.zvcode & ~format::ZvAddedBits) == typing::composeKey() && !(m.flags & IsModifier)
            && (!best || cost(m) < cost(*best)))
            best = &m;
    }
    return best;
}

std::string text(const std::u16string &units) { return utf8Text(units); }

// One word as events: its modifier keys pressed in the order of their bits,
// the key pressed and released, the modifier keys released.
bool expandWord(const std::string &word, const std::vector<Mapping> &keymap,
                const KeyWords &words, std::vector<KeyEvent> &events, std::string &why)
{
    uint8_t wanted = 0;
    std::size_t start = 0;
    // The loop stops at a '+' that ends the word, so a trailing '+' is the key itself: "Shift++"
    // holds Shift and presses "+", and a lone "+" is just the key.
    std::size_t plus = word.find('+');
    while (plus != std::string::npos && plus + 1 < word.size()) {
        const std::string part = word.substr(start, plus - start);
        const std::optional<uint8_t> bits = keyconv::modifierBits(part);
        // An empty part, as in "+a" or "Shift++a", is refused even if the resolver would accept
        // it.
        if (!bits || part.empty()) {
            why = "'";
            why += part;
            why += "' in '";
            why += word;
            why += "' is no modifier";
            return false;
        }
        wanted |= *bits;
        start = plus + 1;
        plus = word.find('+', start);
    }
    const std::string key = word.substr(start);
    std::optional<uint16_t> keycode;
    // The Compose key's own modifiers join the wanted set, so they are held before it is pressed.
    if (key == "Compose") {
        const Mapping *compose = composeRecord(keymap);
        if (!compose) {
            why = "the map has no Compose key";
            return false;
        }
        keycode = compose->keycode;
        wanted |= compose->modifiers;
    } else
        keycode = words.keycode(key);
    if (!keycode) {
        why = "'" + key + "' names no key of the map";
        if (key != word)
            why += " (in '" + word + "')";
        return false;
    }
    std::vector<uint16_t> held;
    uint8_t modifiers = 0;
    // Bits are taken from low to high, and a bit already set by an earlier key is skipped. That
    // earlier key may set several bits. Each lookup passes the state built so far, so a later
    // modifier key needs a record on that state.
    for (unsigned bit = 1; bit <= 0x80; bit <<= 1) {
        if (!(wanted & bit) || (modifiers & bit))
            continue;
        const Mapping *m = modifierKey(keymap, modifiers, static_cast<uint8_t>(bit), wanted);
        if (!m) {
            why = "no modifier key of the map gives " + modifierName(static_cast<uint8_t>(bit))
                  + " (in '" + word + "')";
            return false;
        }
        // All the key's bits are added, not only `bit`, so later bits it covers are not pressed
        // again.
        modifiers = static_cast<uint8_t>(modifiers | m->special);
        held.push_back(m->keycode);
        events.push_back({true, m->keycode, words.word(m->keycode)});
    }
    // The key's press and release carry the whole word. The modifiers are released in reverse
    // order of pressing.
    events.push_back({true, *keycode, word});
    events.push_back({false, *keycode, word});
    for (auto at = held.rbegin(); at != held.rend(); ++at)
        events.push_back({false, *at, words.word(*at)});
    return true;
}

// `text` and spaces to fill `width` characters (not bytes) and one more.
std::string padded(const std::string &text, std::size_t width)
{
    // Characters, not bytes, are counted, and at least one space always follows. For example, "é"
    // (two bytes) with width 3 gets three spaces.
    const std::size_t characters = characterCount(text);
    return text + std::string(characters < width ? width - characters + 1 : 1, ' ');
}

std::string onOff(bool on) { return on ? "on" : "off"; }

// A line of --type --verbose: the event, the record, what it did, the state after it.
std::string traceLine(const KeyEvent &e, const typing::Step &step, const typing::Typist &t)
{
    // For example "+30 a": sign, key code, then the word.
    const std::string event = (e.press ? "+" : "-") + std::to_string(e.keycode) + " " + e.word;
    std::string record = "-";
    // A release with no record shows "-", and a press with none shows "no record".
    if (step.record)
        record = "key " + std::to_string(step.record->keycode) + " "
                 + modifierWords(step.record->modifiers);
    else if (e.press)
        record = "no record";
    std::string what;
    switch (step.action) {
    case typing::Action::NoRecord: what = "nothing"; break;
    case typing::Action::Modifier: what = "modifier " + modifierWords(step.record->special); break;
    case typing::Action::ModifierUp: what = "modifier released"; break;
    case typing::Action::Release: what = "released"; break;
    case typing::Action::CapsLock: what = "Caps Lock"; break;
    case typing::Action::NumLock: what = "Num Lock"; break;
    case typing::Action::DeadKey: what = "dead key " + characterText(step.record->unicode); break;
    case typing::Action::ComposeStart: what = "Compose"; break;
    case typing::Action::Shortcut: what = "shortcut, no text"; break;
    case typing::Action::Character:
        what = "character " + characterText(step.record->unicode);
        if (!step.typed.empty())
            what += ", types " + text(step.typed);
        break;
    case typing::Action::Nothing: what = "no text"; break;
    }
    // The Typist's state after the event: held modifiers, both locks, any pending accent and,
    // while composing, the first character or "started".
    std::string state = "S=" + modifierWords(t.modifiers()) + " caps=" + onOff(t.capsLock())
                        + " num=" + onOff(t.numLock()) + " accent="
                        + (t.pendingAccent() ? characterText(*t.pendingAccent()) : "none");
    if (t.composing())
        state += " compose=" + (t.composeFirst() ? characterText(*t.composeFirst()) : "started");
    // Columns of 24, 24 and 28 characters, then the state.
    return padded(event, 24) + padded(record, 24) + padded(what, 28) + state + "\n";
}

} // namespace

std::size_t characterCount(std::string_view utf8)
{
    // Counts bytes that are not continuation bytes (10xxxxxx), which is the number of code points
    // in valid UTF-8: "é" (C3 A9) counts 1.
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xc0) != 0x80; }));
}

std::string utf8Text(std::u16string_view units)
{
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // A high surrogate followed by a low one is joined into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes. Any other unit,
        // including a lone surrogate, goes to encodeUtf8 alone.
        if (u >= 0xd800 && u <= 0xdbff && i + 1 < units.size() && units[i + 1] >= 0xdc00
            && units[i + 1] <= 0xdfff) {
            const uint32_t c = 0x10000 + ((uint32_t(u) - 0xd800) << 10) + (uint32_t(units[++i]) - 0xdc00);
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else
            out += encodeUtf8(u);
    }
    return out;
}

std::string modifierName(uint8_t bit)
{
    // The first symbol whose modifier bits are exactly this one bit. If none matches, the generic
    // modifier words are used.
    for (std::size_t i = 0; i < keyconv::symbols::symbol_map_size; ++i) {
        const std::string_view name = keyconv::symbols::symbol_map[i].symbol;
        if (keyconv::modifierBits(name) == bit)
            return std::string(name);
    }
    return modifierWords(bit);
}

std::string pressWord(uint8_t modifiers, const std::string &key)
{
    std::string text;
    // Modifier names in ascending bit order, each followed by '+', then the key: two bits give
    // "NAME1+NAME2+key".
    for (unsigned bit = 1; bit <= 0x80; bit <<= 1) {
        if (modifiers & bit)
            text += modifierName(static_cast<uint8_t>(bit)) + "+";
    }
    return text + key;
}

KeyWords::KeyWords(const std::vector<Mapping> &keymap)
{
    std::unordered_map<uint16_t, uint16_t> lowest; // character -> lowest key code typing it plain
    for (const Mapping &m : keymap) {
        // Only plain records typing a visible character become words. '+' is excluded because it
        // separates modifiers in a word, and space because words are split at blanks.
        if (m.modifiers != ModPlain || m.unicode == u'+' || !isVisibleCharacter(m.unicode)
            || !typesCharacter(m) || m.unicode == u' ')
            continue;
        // For each character, the lowest key code that types it plain.
        const auto [at, added] = lowest.emplace(m.unicode, m.keycode);
        if (!added && m.keycode < at->second)
            at->second = m.keycode;
    }
    for (const auto &[c, keycode] : lowest) {
        const std::optional<uint16_t> named = namedKey(encodeUtf8(c));
        // A character whose text is also the Linux name of another key is not used as a word, so
        // that name keeps naming its own key.
        if (named && *named != keycode)
            continue;
        m_named.emplace(keycode, c);
        m_owner.emplace(c, keycode);
    }
}

std::string KeyWords::word(uint16_t keycode) const
{
    // The character the key types plain, else its Linux name, else KEY_ and the decimal code, e.g.
    // "KEY_200".
    if (const auto at = m_named.find(keycode); at != m_named.end())
        return encodeUtf8(at->second);
    const std::string_view name = linuxKeyName(keycode);
    return name.empty() ? std::string(CodePrefix) + std::to_string(keycode) : std::string(name);
}

std::string KeyWords::label(uint16_t keycode) const
{
    std::string w = word(keycode);
    const std::string_view name = linuxKeyName(keycode);
    // The Linux name is added in brackets only for a character word that differs from it ignoring
    // ASCII case; "a" on a key named "A" stays "a".
    if (!m_named.contains(keycode) || name.empty() || upper(w) == name)
        return w;
    return w + " (" + std::string(name) + ")";
}

std::optional<uint16_t> KeyWords::plainOwner(std::string_view word) const
{
    // A linear search over the characters, comparing their UTF-8.
    for (const auto &[c, keycode] : m_owner)
        if (encodeUtf8(c) == word)
            return keycode;
    return std::nullopt;
}

std::optional<uint16_t> KeyWords::keycode(std::string_view word) const
{
    // "´ (EQUAL)": both names, of the same key.
    if (const std::size_t open = word.rfind(" ("); open != std::string_view::npos && word.ends_with(')')) {
        const std::optional<uint16_t> first = keycode(word.substr(0, open));
        const std::optional<uint16_t> second
            = namedKey(word.substr(open + 2, word.size() - open - 3));
        return first && first == second ? first : std::nullopt;
    }
    // Linux names take priority over KEY_N, and both over plain characters.
    if (const std::optional<uint16_t> named = namedKey(word))
        return named;
    if (word.starts_with(CodePrefix))
        return decimal(word.substr(CodePrefix.size()));
    return plainOwner(word);
}

std::optional<std::vector<KeyEvent>> parseEvents(std::string_view events,
                                                 const std::vector<Mapping> &keymap,
                                                 const KeyWords &words, std::string &why)
{
    std::vector<std::string> tokens;
    std::size_t at = 0;
    constexpr std::string_view Blanks = " \t\n\r\v\f";
    // Tokens are runs of non-blanks between ASCII whitespace.
    while ((at = events.find_first_not_of(Blanks, at)) != std::string_view::npos) {
        const std::size_t end = std::min(events.find_first_of(Blanks, at), events.size());
        tokens.emplace_back(events.substr(at, end - at));
        at = end;
    }
    std::vector<KeyEvent> out;
    int32_t last_key = -1; // of the word before, for "(NAME)"; -1 for none
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string &token = tokens[i];
        // "+N" and "-N" are raw press and release events. A lone "+" or "-" falls through and is
        // read as a word.
        if ((token[0] == '+' || token[0] == '-') && token.size() > 1) {
            const std::optional<uint16_t> code = decimal(std::string_view(token).substr(1));
            if (!code) {
                why = "'" + token + "' is no key code from 0 to 65535 after " + token[0];
                return std::nullopt;
            }
            out.push_back({token[0] == '+', *code, words.word(*code)});
            last_key = -1;
            continue;
        }
        // A "(NAME)" token adds no event; it only confirms the key of the word just before it.
        // After a raw event or another bracket, last_key is -1, so it is refused.
        if (token.size() > 2 && token.front() == '(' && token.back() == ')') {
            const std::optional<uint16_t> named = namedKey(std::string_view(token).substr(1, token.size() - 2));
            if (!named || *named != last_key) {
                why = "'" + token + "' names no key of the word before it";
                return std::nullopt;
            }
            last_key = -1;
            continue;
        }
        if (!expandWord(token, keymap, words, out, why))
            return std::nullopt;
        // The last event is the release of the word's main key, so this is that key.
        last_key = out.back().keycode;
    }
    return out;
}

std::string typeEvents(const std::vector<KeyEvent> &events, const Zmap &zmap, bool verbose)
{
    // A fresh Typist per call, fed the events in order. In verbose mode the trace lines come
    // before the final text line.
    typing::Typist t(zmap.keymap, zmap.keycompose);
    std::string out;
    for (const KeyEvent &e : events) {
        const typing::Step step = e.press ? t.press(e.keycode) : t.release(e.keycode);
        if (verbose)
            out += traceLine(e, step, t);
    }
    return out + text(t.text()) + "\n";
}

std::u16string charactersOf(const Zmap &zmap)
{
    // Characters from the records and the compose results, sorted with duplicates dropped.
    std::vector<char16_t> all;
    for (const Mapping &m : zmap.keymap)
        if (typesCharacter(m))
            all.push_back(m.unicode);
    for (const Composing &c : zmap.keycompose)
        if (typing::typesText(c.result))
            all.push_back(c.result);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return std::u16string(all.begin(), all.end());
}

KeysAnswer keysFor(std::u16string_view text, const Zmap &zmap)
{
    const std::vector<Mapping> &keymap = zmap.keymap;
    const KeyWords words(keymap);
    // The easiest record for each character: the fewest modifiers, then the
    // lowest key code; one that types it and, apart, a dead key that gives it.
    std::unordered_map<uint16_t, const Mapping *> typed, dead;
    const auto cost = [](const Mapping &m) { return std::make_tuple(std::popcount(m.modifiers), m.keycode); };
    for (const Mapping &m : keymap) {
        if (!typesCharacter(m))
            continue;
        // A reference into the chosen table; operator[] inserts a null entry for a new character,
        // which the next lines fill.
        const Mapping *&best = (m.flags & IsDead) ? dead[m.unicode] : typed[m.unicode];
        if (!best || cost(m) < cost(*best))
            best = &m;
    }
    // The rules by their result; the first rule for two characters only.
    typing::Typist t(keymap, zmap.keycompose);
    std::unordered_map<uint16_t, std::vector<std::pair<uint16_t, uint16_t>>> rules;
    for (const Composing &c : zmap.keycompose)
        if (t.rule(c.first, c.second) == c.result)
            rules[c.result].emplace_back(c.first, c.second);
    for (auto &[result, pairs] : rules) {
        // Sorted and deduplicated, so the order in which ways are tried does not depend on the
        // rule order.
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    }
    const auto wordOf = [&](const Mapping *m) { return pressWord(m->modifiers, words.word(m->keycode)); };
    const auto find = [](const auto &table, uint16_t c) -> const Mapping * {
        const auto at = table.find(c);
        return at == table.end() ? nullptr : at->second;
    };
    // The key that gives a character to a pending accent or sequence.
    const auto giving = [&](uint16_t c) -> const Mapping * {
        // The cheaper of the typing record and the dead key; on a tie, or if only one exists, the
        // typing record.
        const Mapping *a = find(typed, c), *b = find(dead, c);
        if (!a || !b)
            return a ? a : b;
        return cost(*b) < cost(*a) ? b : a;
    };
    const Mapping *compose = composeRecord(keymap);
    const Mapping *space = find(typed, u' ');
    // With Caps Lock on, a letter of the other Shift state: the key pressed
    // in this one, for the characters no key types without it.
    const Mapping *caps = nullptr;
    std::unordered_map<uint32_t, const Mapping *> records;
    for (const Mapping &m : keymap) {
        // Key: the key code above the low 8 bits of the modifiers; key 30 with no modifiers is
        // 0x1E00.
        records.emplace(uint32_t(m.keycode) << 8 | m.modifiers, &m);
        if ((m.zvcode & ~format::ZvAddedBits) == typing::capsLockKey() && !(m.flags & IsModifier)
            && (!caps || cost(m) < cost(*caps)))
            caps = &m;
    }
    std::unordered_map<uint16_t, const Mapping *> with_caps;
    for (const Mapping &m : keymap) {
        // For each letter record, the letter record on the same key with Shift flipped; with Caps
        // Lock on, pressing that one is the way to m's character. The cheapest such record wins
        // per character.
        if (!caps || !(m.flags & IsLetter) || !typesCharacter(m) || (m.flags & IsDead))
            continue;
        const auto other = records.find(uint32_t(m.keycode) << 8 | (m.modifiers ^ ModShift));
        if (other == records.end() || !(other->second->flags & IsLetter))
            continue;
        const Mapping *&best = with_caps[m.unicode];
        if (!best || cost(*other->second) < cost(*best))
            best = other->second;
    }

    KeysAnswer answer;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A character beyond U+FFFF: no record holds it.
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00
            && text[i + 1] <= 0xdfff) {
            // A surrogate pair is joined into its code point and reported missing.
            answer.missing.push_back(0x10000 + ((uint32_t(c) - 0xd800) << 10)
                                     + (uint32_t(text[++i]) - 0xdc00));
            continue;
        }
        // The ways to type c, as their presses.
        std::vector<std::vector<const Mapping *>> ways;
        // Candidate ways: the key itself; a dead key then space; the dead key twice; Caps Lock
        // around the other-Shift letter; for each rule, a dead key for its first character then
        // its second; or Compose then both characters.
        if (const Mapping *m = find(typed, c))
            ways.push_back({m});
        if (const Mapping *d = find(dead, c)) {
            if (space)
                ways.push_back({d, space});
            ways.push_back({d, d});
        }
        if (const Mapping *m = find(with_caps, c))
            ways.push_back({caps, m, caps});
        if (const auto at = rules.find(c); at != rules.end()) {
            for (const auto &[first, second] : at->second) {
                const Mapping *d = find(dead, first), *s = giving(second), *f = giving(first);
                if (d && s)
                    ways.push_back({d, s});
                if (compose && f && s)
                    ways.push_back({compose, f, s});
            }
        }
        // Cost of a way: one press per key plus one per modifier it holds. A dead key on one
        // modifier then space costs 2 + 1 = 3.
        const auto presses = [](const std::vector<const Mapping *> &way) {
            std::size_t n = 0;
            for (const Mapping *m : way)
                n += 1 + static_cast<std::size_t>(std::popcount(m->modifiers));
            return n;
        };
        // The stable sort keeps the listing order among equal costs, so a direct key wins over a
        // dead-key way with as many presses.
        std::stable_sort(ways.begin(), ways.end(),
                         [&](const auto &a, const auto &b) { return presses(a) < presses(b); });
        // The first way that types c and nothing else when it is pressed.
        std::optional<std::string> found;
        for (const auto &way : ways) {
            std::string sequence;
            for (const Mapping *m : way) {
                sequence += sequence.empty() ? "" : " ";
                // The way is written as words and parsed back with parseEvents, so the answer is
                // text that same parser accepts; a way whose words do not parse is skipped.
                sequence += m == compose ? std::string("Compose") : wordOf(m);
            }
            std::string why;
            const auto events = parseEvents(sequence, keymap, words, why);
            if (!events)
                continue;
            // Each way is tried on a reset Typist. It is accepted only if it types exactly c and
            // leaves no accent, compose sequence, held modifier or Caps Lock behind.
            t.reset();
            for (const KeyEvent &e : *events)
                e.press ? t.press(e.keycode) : t.release(e.keycode);
            if (t.text() == std::u16string(1, c) && !t.pendingAccent() && !t.composing()
                && t.modifiers() == 0 && !t.capsLock()) {
                found = sequence;
                break;
            }
        }
        if (!found) {
            answer.missing.push_back(c);
            continue;
        }
        // The sequences for the characters are joined by single spaces.
        answer.words += (answer.words.empty() ? "" : " ") + *found;
    }
    return answer;
}

} // namespace zmapdump
