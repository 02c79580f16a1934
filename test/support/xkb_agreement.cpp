// SPDX-License-Identifier: MIT
// The measure of xkb_agreement.h.
#include "support/xkb_agreement.h"

#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "keysyms/keysyms.h"
#include "model/format.h"

namespace testsupport {

namespace {

using namespace ZKeyboardMap;

// Evdev codes are scanned here and XKB keycodes are 8 higher, so evdev key 1 is probed as keycode
// 9.
constexpr xkb_keycode_t EvdevOffset = 8;
// The last evdev code probed. The loops run from 1 to 255 inclusive, and the counter is uint16_t,
// so stepping past 255 gives 256 and the loop ends.
constexpr uint16_t LastKey = 255;

// Deleter for the unique_ptrs below, overloaded so that one type frees both xkb_state and
// xkb_compose_state.
struct StateUnref {
    void operator()(xkb_state *s) const { xkb_state_unref(s); }
    void operator()(xkb_compose_state *s) const { xkb_compose_state_unref(s); }
};

// Returns the single mask bit of the named modifier, or 0 when the keymap has no such modifier or
// its index does not fit a 32-bit mask. Callers read 0 as "no key for it": a modifier at index 3
// gives 0x8.
xkb_mod_mask_t modBit(xkb_keymap *keymap, const char *name)
{
    const xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap, name);
    return i == XKB_MOD_INVALID || i >= 32 ? 0 : xkb_mod_mask_t(1) << i;
}

bool isDead(xkb_keysym_t keysym)
{
    return xkb2zmap::isDeadKeysym(keysym);
}

// Accepts U+0020 and up except U+007F, so U+001F is rejected and U+0080 is accepted.
bool printable(uint32_t c)
{
    return c >= 0x20 && c != 0x7f;
}

// The one code point of a UTF-8 string, or nullopt when it holds another
// number of them.
std::optional<uint32_t> onlyCodePoint(std::string_view s)
{
    // The lead byte gives the length, and the string must be exactly that long. For example "é" is
    // C3 A9: the length is 2, the lead gives 0xC3 & 0x1F = 3, and (3 << 6) | 0x29 = U+00E9. A
    // stray continuation byte as the lead gives length 0.
    if (s.empty())
        return std::nullopt;
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t length = b0 < 0x80 ? 1 : b0 >= 0xf0 ? 4 : b0 >= 0xe0 ? 3 : b0 >= 0xc0 ? 2 : 0;
    if (length == 0 || s.size() != length)
        return std::nullopt;
    uint32_t c = length == 1 ? b0 : b0 & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3f);
    return c;
}

// Pads to at least four digits: 0x41 gives U+0041, while 0x1F600 gives U+1F600.
std::string hex(uint32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
    return text;
}

// Falls back to "?" when the library writes no name.
std::string keysymName(xkb_keysym_t keysym)
{
    char name[64];
    return xkb_keysym_get_name(keysym, name, sizeof name) > 0 ? name : "?";
}

// One sequence that libxkbcommon composes, kept in zmap terms. For a dead-key sequence, `first` is
// the dead key's character; `text` names the keysyms for the first-case report.
struct Sequence {
    uint16_t first;
    uint16_t second;
    uint16_t result;
    bool dead; // a dead-key sequence; otherwise a Compose-key one
    std::string text;
};

} // namespace

namespace {

// Percentages are taken of `compared`, and an empty tally shows 100. Each cause row is prefixed
// with `differ`; with `firsts`, a nonzero cause also gets a row with its first case.
template <std::size_t Causes>
std::string tallyTable(const Agreement::Tally<Causes> &t, const char *title, const char *agree,
                       const char *differ, const char *const (&names)[Causes], bool firsts)
{
    const auto percent = [&t](long part) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f",
                      t.compared ? 100.0 * double(part) / double(t.compared) : 100.0);
        return std::string(text);
    };
    std::string out = std::string("| ") + title + " | Count | % |\n|:---|---:|---:|\n";
    out += "| Compared | " + std::to_string(t.compared) + " | 100 |\n";
    out += std::string("| ") + agree + " | " + std::to_string(t.agreeing) + " | "
           + percent(t.agreeing) + " |\n";
    for (std::size_t c = 0; c < Causes; ++c) {
        out += std::string("| ") + differ + names[c] + " | " + std::to_string(t.causes[c]) + " | "
               + percent(t.causes[c]) + " |\n";
        if (firsts && t.causes[c])
            out += "|   first: " + t.first[c] + " | | |\n";
    }
    return out;
}

} // namespace

std::string Agreement::table(bool firsts) const
{
    // The extra row leaves out the cells counted as AboveBmp. For example, 1000 compared, 10 above
    // the BMP and 980 agreeing prints "980 of 990" and 98.990.
    const long holdable = cells.compared - cells.causes[AboveBmp];
    char line[160];
    std::snprintf(line, sizeof line, "| Agree, of those up to U+FFFF | %ld of %ld | %.3f |\n",
                  cells.agreeing, holdable,
                  holdable ? 100.0 * double(cells.agreeing) / double(holdable) : 100.0);
    return tallyTable(cells, "Character records", "Agree", "Differ: ", cell_cause_names, firsts)
           + line + "\n"
           + tallyTable(sequences, "Compose sequences", "In the zmap", "Not in it: ",
                        compose_cause_names, firsts)
           + "| Rules of the zmap that no sequence gives | " + std::to_string(extra_rules)
           + " | |\n";
}

// The NumLock virtual modifier where a key of the layout locks what it
// stands for; 0 where none does (de(neo) has no NumLock key, and its keypad
// types digits without it).
xkb_mod_mask_t numLockIfLocked(xkb_keymap *keymap)
{
    // The NumLock virtual modifier is set as depressed in a scratch state, to learn which real
    // modifiers (the low 8 bits) it maps to.
    const xkb_mod_mask_t numlock = modBit(keymap, "NumLock");
    std::unique_ptr<xkb_state, StateUnref> state(xkb_state_new(keymap));
    if (!numlock || !state)
        return 0;
    xkb_state_update_mask(state.get(), numlock, 0, 0, 0, 0, 0);
    const xkb_mod_mask_t real = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED) & 0xff;
    // Each key is pressed in a fresh state. The first key whose press leaves those real modifiers
    // locked makes the layout count as having a NumLock key. The loop does not run when NumLock
    // maps to no real modifier.
    for (uint16_t key = 1; real && key <= LastKey; ++key) {
        std::unique_ptr<xkb_state, StateUnref> pressed(xkb_state_new(keymap));
        xkb_state_update_key(pressed.get(), key + EvdevOffset, XKB_KEY_DOWN);
        if (xkb_state_serialize_mods(pressed.get(), XKB_STATE_MODS_LOCKED) & real)
            return numlock;
    }
    return 0;
}

Agreement measureAgreement(xkb_keymap *keymap, xkb_compose_table *table, const Zmap &zmap,
                           const std::string &name)
{
    Agreement a;
    const xkb_mod_mask_t shift = modBit(keymap, XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t altgr = modBit(keymap, "LevelThree");
    const xkb_mod_mask_t control = modBit(keymap, XKB_MOD_NAME_CTRL);
    const xkb_mod_mask_t alt = modBit(keymap, "Alt");
    const xkb_mod_mask_t numlock = numLockIfLocked(keymap);

    // Records keyed by keycode and modifier set. With duplicates, emplace keeps the first record.
    std::map<std::pair<uint16_t, uint8_t>, const Mapping *> records;
    for (const Mapping &m : zmap.keymap)
        records.emplace(std::make_pair(m.keycode, m.modifiers), &m);

    std::unique_ptr<xkb_state, StateUnref> state(xkb_state_new(keymap));
    // Without a state the result is an empty Agreement with every count at 0.
    if (!state)
        return a;
    // `typed` maps each keysym that some cell types as one printable BMP character to that
    // character; these are the candidate keys for the sequence probes. `dead_keys` and
    // `compose_key` collect what starts a sequence.
    std::map<xkb_keysym_t, uint16_t> typed;
    std::set<xkb_keysym_t> dead_keys;
    bool compose_key = false;

    for (uint16_t key = 1; key <= LastKey; ++key) {
        const xkb_keycode_t code = key + EvdevOffset;
        if (xkb_keymap_num_layouts_for_key(keymap, code) == 0)
            continue;
        const char *key_name = xkb_keymap_key_get_name(keymap, code);
        // Only keypad keys get NumLock locked at the update below, so keypad cells are compared as
        // libxkbcommon types them with Num Lock on.
        const bool keypad = key_name && std::string_view(key_name).substr(0, 2) == "KP";
        for (uint8_t set = 0; set < 16; ++set) {
            // Only AltGr sets are skipped when their modifier is missing. A set needing an absent
            // Shift, Control or Alt is probed with that bit 0, like the set without it.
            if ((set & ModAltGr) && !altgr)
                continue;
            const xkb_mod_mask_t mods = ((set & ModShift) ? shift : 0) | ((set & ModAltGr) ? altgr : 0)
                                        | ((set & ModControl) ? control : 0)
                                        | ((set & ModAlt) ? alt : 0);
            // The whole mask is replaced for each set, with nothing latched, so no modifier
            // carries over between sets or keys.
            xkb_state_update_mask(state.get(), mods, 0, keypad ? numlock : 0, 0, 0, 0);
            const xkb_keysym_t *syms = nullptr;
            const int n = xkb_state_key_get_syms(state.get(), code, &syms);
            // A cell giving zero or several keysyms counts as NoSymbol, so c is 0 and the cell is
            // no character.
            const xkb_keysym_t keysym = n == 1 ? syms[0] : XKB_KEY_NoSymbol;
            const uint32_t c = keysym == XKB_KEY_NoSymbol ? 0 : xkb_keysym_to_utf32(keysym);
            if (keysym == XKB_KEY_Multi_key)
                compose_key = true;

            const auto found = records.find({key, set});
            const Mapping *m = found == records.end() ? nullptr : found->second;
            const bool z_dead = m && (m->flags & IsDead);
            const bool z_char = m && !(m->flags & (IsDead | IsModifier | IsSystem))
                                && m->unicode != keyconv::format::NoCharacter && printable(m->unicode);
            const bool l_dead = isDead(keysym);
            const bool l_char = !l_dead && printable(c);
            // A cell is counted only when one side types a character or starts a dead key.
            if (!l_dead && !l_char && !z_dead && !z_char)
                continue;

            ++a.cells.compared;
            int cause = -1;
            if (l_dead) {
                dead_keys.insert(keysym);
                const uint32_t want = xkb2zmap::deadKeyCode(keysym);
                // The zmap's code is compared after masking off its added bits.
                if (!z_dead || (m->zvcode & ~keyconv::format::ZvAddedBits) != want)
                    cause = Agreement::DeadKey;
            } else if (l_char) {
                // AboveBmp is checked before the match, so such cells never agree. After the match
                // come a modifier record, a dead record, no character record, and then a plain
                // mismatch. For example, 'a' against a record for 'A' gives OtherCharacter, or
                // KeypadCell on a keypad key.
                if (c > 0xffff)
                    cause = Agreement::AboveBmp;
                else if (z_char && m->unicode == c)
                    cause = -1;
                else if (m && (m->flags & IsModifier))
                    cause = Agreement::ModifierRecord;
                else if (z_dead)
                    cause = Agreement::DeadKey;
                else if (!z_char)
                    cause = Agreement::NoRecord;
                else
                    cause = keypad ? Agreement::KeypadCell : Agreement::OtherCharacter;
                // Recorded even when the cell differs, so sequences are probed for every BMP
                // character libxkbcommon types; the first cell's character wins per keysym.
                if (c <= 0xffff && c != keyconv::format::NoCharacter)
                    typed.emplace(keysym, static_cast<uint16_t>(c));
            } else {
                // The zmap types or starts a dead key where libxkbcommon gives neither.
                cause = Agreement::Extra;
            }
            if (cause < 0) {
                ++a.cells.agreeing;
                continue;
            }
            a.cells.differ(cause, name + " key " + std::to_string(key) + " set "
                                      + std::to_string(set) + ": libxkbcommon "
                                      + keysymName(keysym) + ", zmap "
                                      + (m ? hex(m->unicode) + " flags " + std::to_string(m->flags)
                                           : std::string("no record")));
        }
    }

    // Compose sequences.
    std::vector<Sequence> sequences;
    // Without a Compose table there is no compose state and no sequences are measured.
    std::unique_ptr<xkb_compose_state, StateUnref> compose(
        table ? xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS) : nullptr);
    const auto probe = [&](std::initializer_list<xkb_keysym_t> keys) -> xkb_compose_status {
        // Resetting first makes each probe independent of the previous one.
        xkb_compose_state_reset(compose.get());
        for (const xkb_keysym_t k : keys)
            xkb_compose_state_feed(compose.get(), k);
        return xkb_compose_state_get_status(compose.get());
    };
    const auto result = [&]() -> std::optional<uint16_t> {
        char buffer[64];
        const int size = xkb_compose_state_get_utf8(compose.get(), buffer, sizeof buffer);
        // A size at or above the buffer means the text was cut off. Results that are not exactly
        // one BMP, non-surrogate code point other than NoCharacter are dropped uncounted.
        if (size <= 0 || std::size_t(size) >= sizeof buffer)
            return std::nullopt;
        const auto c = onlyCodePoint(std::string_view(buffer, std::size_t(size)));
        if (!c || *c > 0xffff || *c == keyconv::format::NoCharacter || (*c >= 0xd800 && *c <= 0xdfff))
            return std::nullopt;
        return static_cast<uint16_t>(*c);
    };
    if (compose) {
        for (const xkb_keysym_t dead : dead_keys) {
            for (const auto &[keysym, c] : typed) {
                // Only sequences that finish on the second key count. Ones still composing or
                // cancelled are skipped.
                if (probe({dead, keysym}) != XKB_COMPOSE_COMPOSED)
                    continue;
                if (const auto r = result())
                    sequences.push_back({xkb2zmap::deadKeyCharacter(dead), c, *r, true,
                                         keysymName(dead) + " " + keysymName(keysym)});
            }
        }
        if (compose_key) {
            for (const auto &[first, c1] : typed) {
                // The two-key probe prunes the first keys, so third keys are tried only after a
                // prefix that is still composing. Sequences longer than three keysyms never reach
                // COMPOSED here.
                if (probe({XKB_KEY_Multi_key, first}) != XKB_COMPOSE_COMPOSING)
                    continue;
                for (const auto &[second, c2] : typed) {
                    if (probe({XKB_KEY_Multi_key, first, second}) != XKB_COMPOSE_COMPOSED)
                        continue;
                    if (const auto r = result())
                        sequences.push_back({c1, c2, *r, false,
                                             "Multi_key " + keysymName(first) + " "
                                                 + keysymName(second)});
                }
            }
        }
    }

    // Zmap rules by character pair; with duplicates, the first rule is kept.
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> rules;
    for (const Composing &r : zmap.keycompose)
        rules.emplace(std::make_pair(r.first, r.second), r.result);
    // The triples libxkbcommon gives, used afterwards to count zmap rules that none of them gives.
    std::set<std::tuple<uint16_t, uint16_t, uint16_t>> given;
    for (const Sequence &s : sequences) {
        ++a.sequences.compared;
        given.emplace(s.first, s.second, s.result);
        const auto rule = rules.find({s.first, s.second});
        if (rule != rules.end() && rule->second == s.result) {
            ++a.sequences.agreeing;
            continue;
        }
        // No rule for the pair gives NoRule. A rule with another result gives OtherResult, unless
        // another sequence on the same pair yields the rule's result. Then a sequence of the other
        // kind (dead against Compose) gives DeadBeatsCompose, and one of the same kind gives
        // SameCharacters.
        int cause = Agreement::NoRule;
        if (rule != rules.end()) {
            cause = Agreement::OtherResult;
            for (const Sequence &o : sequences) {
                if (o.first == s.first && o.second == s.second && o.result == rule->second) {
                    cause = o.dead != s.dead ? Agreement::DeadBeatsCompose : Agreement::SameCharacters;
                    break;
                }
            }
        }
        a.sequences.differ(cause, name + " " + s.text + " -> " + hex(s.result));
    }
    // A rule counts as extra when no sequence gives its exact triple; the bool adds 0 or 1.
    for (const Composing &r : zmap.keycompose)
        a.extra_rules += given.count({r.first, r.second, r.result}) == 0;
    return a;
}

} // namespace testsupport
