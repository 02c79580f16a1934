// SPDX-License-Identifier: MIT
// The comparison of typing_comparison.h.
#include "support/typing_comparison.h"

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "inputs.h"
#include "keysyms/keysyms.h"
#include "support/xkb_agreement.h"
#include "platform/file.h"
#include "warnings.h"
#include "typing/typist.h"

namespace testsupport {

using namespace ZKeyboardMap;

namespace {

// libxkbcommon's keycodes here are the key numbers plus 8; every call into it adds this.
constexpr xkb_keycode_t EvdevOffset = 8;
// Keys 1 to 255 are scanned when looking for modifiers, Caps Lock and places.
constexpr uint16_t LastKey = 255;
// Random scripts per pair, and the most presses and releases in one.
constexpr int RandomScripts = 200;
// Each random script has 1 to 12 events, followed by the releases of keys still down.
constexpr uint32_t RandomEvents = 12;

// One deleter type, with an overload for each state type, serves both smart pointers.
struct StateUnref {
    void operator()(xkb_state *s) const { xkb_state_unref(s); }
    void operator()(xkb_compose_state *s) const { xkb_compose_state_unref(s); }
};
using StatePtr = std::unique_ptr<xkb_state, StateUnref>;
using ComposeStatePtr = std::unique_ptr<xkb_compose_state, StateUnref>;

struct Event {
    uint16_t key;
    bool press;
};
using Script = std::vector<Event>;

// C0 controls, DEL and C1 controls.
bool controlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// No validation: the lead byte picks the length. For "é", 0xC3 0xA9: length 2, c = 0xC3 & 0x1F =
// 0x03, then (0x03 << 6) | 0x29 = 0xE9. A cut-off sequence uses the bytes present.
std::u32string decodeUtf8(std::string_view s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        const std::size_t length = b0 < 0x80 ? 1 : b0 >= 0xf0 ? 4 : b0 >= 0xe0 ? 3 : 2;
        char32_t c = length == 1 ? b0 : b0 & (0x7f >> length);
        for (std::size_t k = 1; k < length && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        out += c;
        i += length;
    }
    return out;
}

std::u32string withoutControls(const std::u32string &s)
{
    std::u32string out;
    for (const char32_t c : s)
        if (!controlCharacter(c))
            out += c;
    return out;
}

// Gives e.g. "U+00E9 U+0041", or "nothing" for an empty string.
std::string hexText(const std::u32string &s)
{
    std::string out;
    char part[16];
    for (const char32_t c : s) {
        std::snprintf(part, sizeof part, "%sU+%04X", out.empty() ? "" : " ", unsigned(c));
        out += part;
    }
    return out.empty() ? "nothing" : out;
}

// Gives e.g. "+42 +30 -30 -42": "+" for a press, "-" for a release.
std::string scriptText(const Script &s)
{
    std::string out;
    for (const Event &e : s) {
        if (!out.empty())
            out += ' ';
        out += e.press ? '+' : '-';
        out += std::to_string(e.key);
    }
    return out;
}

// Zero when the keymap has no such modifier or its index does not fit a 32-bit mask.
xkb_mod_mask_t modBit(xkb_keymap *keymap, const char *name)
{
    const xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap, name);
    return i == XKB_MOD_INVALID || i >= 32 ? 0 : xkb_mod_mask_t(1) << i;
}

// The keys that hold Shift, AltGr, Control and Alt, and lock Caps Lock, in
// libxkbcommon; 0 for none.
struct Keys {
    std::array<uint16_t, 4> modifier{};
    uint16_t caps = 0;
};

// For each of the four modifiers, the listed keys are tried first, then every key; each key is
// pressed alone in a fresh state, and the first one that makes the modifier depressed is taken. A
// key taken for an earlier modifier is skipped, so no two modifiers share a key.
Keys findKeys(xkb_keymap *keymap)
{
    Keys keys;
    const char *names[4] = {XKB_MOD_NAME_SHIFT, "LevelThree", XKB_MOD_NAME_CTRL, "Alt"};
    const std::vector<uint16_t> usual[4] = {{42, 54}, {100}, {29, 97}, {56}};
    std::set<uint16_t> taken;
    for (int bit = 0; bit < 4; ++bit) {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, names[bit]);
        if (index == XKB_MOD_INVALID)
            continue;
        std::vector<uint16_t> order = usual[bit];
        for (uint16_t k = 1; k <= LastKey; ++k)
            order.push_back(k);
        for (const uint16_t k : order) {
            if (taken.count(k))
                continue;
            StatePtr state(xkb_state_new(keymap));
            xkb_state_update_key(state.get(), k + EvdevOffset, XKB_KEY_DOWN);
            if (xkb_state_mod_index_is_active(state.get(), index, XKB_STATE_MODS_DEPRESSED) > 0) {
                keys.modifier[bit] = k;
                taken.insert(k);
                break;
            }
        }
    }
    std::vector<uint16_t> order = {58};
    for (uint16_t k = 1; k <= LastKey; ++k)
        order.push_back(k);
    // Caps Lock is found by a full press and release that leaves the Caps modifier locked.
    for (const uint16_t k : order) {
        StatePtr state(xkb_state_new(keymap));
        xkb_state_update_key(state.get(), k + EvdevOffset, XKB_KEY_DOWN);
        xkb_state_update_key(state.get(), k + EvdevOffset, XKB_KEY_UP);
        if (xkb_state_mod_name_is_active(state.get(), XKB_MOD_NAME_CAPS, XKB_STATE_MODS_LOCKED) > 0) {
            keys.caps = k;
            break;
        }
    }
    return keys;
}

// One script through both sides, event by event.
class Runner {
public:
    // m_records is keyed by key << 8 | modifiers: keycode 30 with set 1 gives 7681.
    Runner(xkb_keymap *keymap, xkb_compose_table *table, const Zmap &zmap, const Keys &keys)
        : m_keymap(keymap), m_typist(zmap.keymap, zmap.keycompose), m_keys(keys),
          m_numlock(numLockIfLocked(keymap)),
          m_compose(table ? xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS) : nullptr)
    {
        for (const Mapping &m : zmap.keymap) {
            m_records.emplace(uint32_t(m.keycode) << 8 | m.modifiers, &m);
            if (m.flags & IsDead)
                m_dead_accents.insert(m.unicode);
        }
    }

    struct Result {
        std::u32string zmap_text;
        std::u32string xkb_text;
        int cause = -1;  // at the first event that types differently
        std::string why; // that event
        // The last press: libxkbcommon's keysym and what the zmap did.
        xkb_keysym_t last_keysym = XKB_KEY_NoSymbol;
        keyconv::typing::Action last_action = keyconv::typing::Action::NoRecord;
        bool same() const { return zmap_text == xkb_text; }
    };

    // Every run starts from scratch: the typist reset, a new state with only m_numlock locked, and
    // the compose state reset, so scripts cannot affect one another.
    Result run(const Script &script)
    {
        Result r;
        m_typist.reset();
        StatePtr state(xkb_state_new(m_keymap));
        xkb_state_update_mask(state.get(), 0, 0, m_numlock, 0, 0, 0);
        if (m_compose)
            xkb_compose_state_reset(m_compose.get());
        // shared becomes true when a released modifier key's bits overlap those of another key
        // still held, e.g. two Shift keys down and one let go.
        std::map<uint16_t, uint8_t> held; // modifier keys down in the zmap: their bits
        bool shared = false;
        for (const Event &e : script) {
            const xkb_keycode_t code = e.key + EvdevOffset;
            // The state is captured before the event, since classify judges a difference by the
            // state the key was pressed in.
            const uint8_t zmap_set = m_typist.modifiers();
            const uint8_t xkb_set = setOf(state.get());
            const bool pending = m_typist.pendingAccent() || m_typist.composing();
            const bool accent = m_typist.pendingAccent().has_value();
            const std::optional<uint16_t> first = m_typist.composeFirst();
            // Releases update both sides but type nothing and are never compared.
            if (!e.press) {
                m_typist.release(e.key);
                const auto h = held.find(e.key);
                if (h != held.end()) {
                    for (const auto &[other, bits] : held)
                        shared = shared || (other != e.key && (bits & h->second));
                    held.erase(h);
                }
                xkb_state_update_key(state.get(), code, XKB_KEY_UP);
                continue;
            }
            const keyconv::typing::Step step = m_typist.press(e.key);
            if (step.action == keyconv::typing::Action::Modifier)
                held[e.key] = static_cast<uint8_t>(step.record->special);
            std::u32string z;
            for (const char16_t c : step.typed)
                z += c;

            // Keysym and text are read before this press updates the state, the order
            // libxkbcommon's clients follow.
            const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state.get(), code);
            const xkb_compose_status before
                = m_compose ? xkb_compose_state_get_status(m_compose.get()) : XKB_COMPOSE_NOTHING;
            xkb_compose_status status = XKB_COMPOSE_NOTHING;
            if (m_compose) {
                xkb_compose_state_feed(m_compose.get(), keysym);
                status = xkb_compose_state_get_status(m_compose.get());
            }
            char buffer[256];
            std::u32string raw;
            // Composed: the sequence's text; nothing: the key's own text; composing or cancelled:
            // libxkbcommon types nothing for this press.
            if (status == XKB_COMPOSE_COMPOSED) {
                const int n = xkb_compose_state_get_utf8(m_compose.get(), buffer, sizeof buffer);
                raw = decodeUtf8(std::string_view(buffer, n > 0 ? std::size_t(n) : 0));
            } else if (status == XKB_COMPOSE_NOTHING) {
                const int n = xkb_state_key_get_utf8(state.get(), code, buffer, sizeof buffer);
                raw = decodeUtf8(std::string_view(buffer, n > 0 ? std::size_t(n) : 0));
            }
            // Control characters are dropped only on libxkbcommon's side, so e.g. a Control+letter
            // code or a carriage return is not compared.
            const std::u32string x = withoutControls(raw);
            r.last_keysym = keysym;
            r.last_action = step.action;

            // Only the first differing event gets a cause and a description; later ones still add
            // to both texts.
            if (x != z && r.cause < 0) {
                r.cause = classify({e.key, state.get(), keysym, before, status, x, z, zmap_set, xkb_set,
                                    pending, accent, first, shared, step});
                r.why = scriptText(script) + ": at +" + std::to_string(e.key) + " libxkbcommon "
                        + keysymName(keysym) + " types " + hexText(x) + ", the zmap "
                        + hexText(z);
            }
            r.xkb_text += x;
            r.zmap_text += z;
            // After a sequence composes or is cancelled the next key starts a new one.
            if (m_compose && (status == XKB_COMPOSE_COMPOSED || status == XKB_COMPOSE_CANCELLED))
                xkb_compose_state_reset(m_compose.get());
            xkb_state_update_key(state.get(), code, XKB_KEY_DOWN);
        }
        return r;
    }

    // libxkbcommon's compose state for a sequence of keysyms.
    xkb_compose_status probe(std::initializer_list<xkb_keysym_t> keysyms)
    {
        // probe() uses the same compose state as run(); run() resets it before each script, so a
        // probe does not leak into the next script.
        if (!m_compose)
            return XKB_COMPOSE_NOTHING;
        xkb_compose_state_reset(m_compose.get());
        for (const xkb_keysym_t k : keysyms)
            xkb_compose_state_feed(m_compose.get(), k);
        return xkb_compose_state_get_status(m_compose.get());
    }

private:
    struct Context {
        uint16_t key;
        xkb_state *state;
        xkb_keysym_t keysym;
        xkb_compose_status before;
        xkb_compose_status status;
        const std::u32string &xkb_text;
        const std::u32string &zmap_text;
        uint8_t zmap_set;
        uint8_t xkb_set;
        bool pending;
        bool accent;
        std::optional<uint16_t> first; // of a running Compose sequence
        bool shared;
        const keyconv::typing::Step &step;
    };

    static std::string keysymName(xkb_keysym_t keysym)
    {
        char name[64];
        return xkb_keysym_get_name(keysym, name, sizeof name) > 0 ? name : "?";
    }

    bool active(xkb_state *state, const char *name) const
    {
        return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    }

    // The zmap's modifier set that libxkbcommon's state stands for.
    uint8_t setOf(xkb_state *state) const
    {
        uint32_t set = 0;
        if (active(state, XKB_MOD_NAME_SHIFT))
            set |= ModShift;
        if (active(state, "LevelThree"))
            set |= ModAltGr;
        if (active(state, XKB_MOD_NAME_CTRL))
            set |= ModControl;
        if (active(state, "Alt"))
            set |= ModAlt;
        return static_cast<uint8_t>(set);
    }

    const Mapping *record(uint16_t key, uint8_t set) const
    {
        const auto at = m_records.find(uint32_t(key) << 8 | set);
        return at == m_records.end() ? nullptr : at->second;
    }

    // Empty for a missing record, for dead, modifier and system records, and when typesText
    // rejects the character.
    std::u32string recordText(uint16_t key, uint8_t set) const
    {
        const Mapping *m = record(key, set);
        if (!m || (m->flags & (IsDead | IsModifier | IsSystem)) || !keyconv::typing::typesText(m->unicode))
            return {};
        return std::u32string(1, m->unicode);
    }

    // A mask of modifiers with the real modifiers they stand for.
    xkb_mod_mask_t resolved(xkb_mod_mask_t mask) const
    {
        // Setting the mask as depressed and reading it back adds the real modifiers the named ones
        // are bound to in this keymap.
        StatePtr state(xkb_state_new(m_keymap));
        xkb_state_update_mask(state.get(), mask, 0, 0, 0, 0, 0);
        return mask | xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
    }

    // What libxkbcommon types for `key` in `state` with the locked
    // modifiers of `flip` changed.
    std::u32string withLocks(xkb_state *state, xkb_keycode_t code, xkb_mod_mask_t flip) const
    {
        StatePtr plain(xkb_state_new(m_keymap));
        // A lock key held down holds its modifier down too: a lock turned
        // off is off in both.
        const xkb_mod_mask_t locked = xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED);
        // A lock both locked and flipped is being turned off, so it is also removed from the
        // depressed mask: Caps locked with its key held gives plain text without Caps.
        const xkb_mod_mask_t off = locked & flip;
        xkb_state_update_mask(plain.get(), xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED) & ~off,
                              xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                              locked ^ flip,
                              xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_DEPRESSED),
                              xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_LATCHED),
                              xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_LOCKED));
        char buffer[64];
        const int n = xkb_state_key_get_utf8(plain.get(), code, buffer, sizeof buffer);
        return withoutControls(decodeUtf8(std::string_view(buffer, n > 0 ? std::size_t(n) : 0)));
    }

    // The first matching test wins, so the order matters: characters the zmap cannot hold first,
    // then compose, modifier and lock states, then plain mismatches.
    int classify(const Context &c) const
    {
        using C = TypingComparison;
        // The zmap types char16_t units, so any character above U+FFFF on libxkbcommon's side
        // cannot match.
        for (const char32_t ch : c.xkb_text)
            if (ch > 0xffff)
                return C::AboveBmp;
        if (c.xkb_text.size() > 1)
            return C::SeveralCharacters;
        if (c.status == XKB_COMPOSE_CANCELLED && c.accent)
            return C::UnmatchedDeadKey;
        if (c.pending && c.before != XKB_COMPOSE_COMPOSING)
            return C::UnmatchedCompose;
        if (c.status == XKB_COMPOSE_CANCELLED && c.pending)
            return C::UnmatchedCompose;
        if (c.status == XKB_COMPOSE_COMPOSING && c.pending)
            return C::LongerSequence;
        // The modifier sets disagree; shared marks a state left by releasing one of two keys that
        // held the same bits.
        if (c.zmap_set != c.xkb_set)
            return c.shared ? C::SharedModifier : C::ModifierState;
        if ((c.xkb_set & ModControl) && c.step.action == keyconv::typing::Action::Shortcut)
            return C::ControlText;
        const xkb_keycode_t code = c.key + EvdevOffset;
        const char *name = xkb_keymap_key_get_name(m_keymap, code);
        // A keypad key, by the "KP" name prefix, pressed while Num Lock is not fully locked.
        if (name && std::string_view(name).substr(0, 2) == "KP"
            && (xkb_state_serialize_mods(c.state, XKB_STATE_MODS_LOCKED) & m_numlock) != m_numlock)
            return C::NumLock;
        // A key outside the keypad that Num Lock changes (cm(azerty)'s
        // digits): its records hold what it types without.
        const xkb_mod_mask_t numlock = resolved(modBit(m_keymap, "NumLock"));
        if (c.status == XKB_COMPOSE_NOTHING && !c.pending && numlock && withLocks(c.state, code, numlock) == c.zmap_text)
            return C::NumLock;
        // Caps Lock is locked: if turning it off gives this record's own text, the difference
        // comes from Caps handling. CapsFlag when libxkbcommon typed the record's own text or its
        // Shift-flipped record's, CapsRule otherwise.
        if (c.status == XKB_COMPOSE_NOTHING && !c.pending
            && xkb_state_mod_name_is_active(c.state, XKB_MOD_NAME_CAPS, XKB_STATE_MODS_LOCKED) > 0) {
            const std::u32string plain = withLocks(c.state, code, modBit(m_keymap, XKB_MOD_NAME_CAPS));
            const std::u32string own = recordText(c.key, c.zmap_set);
            if (plain == own) {
                const std::u32string other = recordText(c.key, static_cast<uint8_t>(c.zmap_set ^ ModShift));
                return c.xkb_text == own || (!other.empty() && c.xkb_text == other) ? C::CapsFlag
                                                                                    : C::CapsRule;
            }
        }
        // A composed sequence whose first character is a dead key's accent.
        if (c.status == XKB_COMPOSE_COMPOSED && c.first && m_dead_accents.count(*c.first))
            return C::DeadBeatsCompose;
        if (c.status == XKB_COMPOSE_COMPOSED || c.pending)
            return C::ComposeResult;
        if (c.zmap_text.empty())
            return C::NoRecord;
        if (c.xkb_text.empty())
            return C::Extra;
        return C::OtherCharacter;
    }

    xkb_keymap *m_keymap;
    keyconv::typing::Typist m_typist;
    Keys m_keys;
    xkb_mod_mask_t m_numlock;
    ComposeStatePtr m_compose;
    std::map<uint32_t, const Mapping *> m_records;
    std::set<uint16_t> m_dead_accents; // the characters of the dead keys
};

// The presses and releases of one key in a modifier set: the set's keys
// pressed in bit order, released in reverse.
Script oneKey(const Keys &keys, uint16_t key, uint8_t set)
{
    Script s;
    for (int bit = 0; bit < 4; ++bit)
        if (set & (1u << bit))
            s.push_back({keys.modifier[bit], true});
    s.push_back({key, true});
    s.push_back({key, false});
    for (int bit = 3; bit >= 0; --bit)
        if (set & (1u << bit))
            s.push_back({keys.modifier[bit], false});
    return s;
}

// Concatenation: the events of `a`, then those of `b`.
Script operator+(Script a, const Script &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Place {
    uint16_t key;
    uint8_t set;
    xkb_keysym_t keysym;
};

} // namespace

// The causes below FirstAvoidable are the unavoidable ones.
long TypingComparison::Tally::unavoidable() const
{
    long n = 0;
    for (int c = 0; c < FirstAvoidable; ++c)
        n += causes[c];
    return n;
}

// Only the first example of each cause is kept.
void TypingComparison::Tally::differ(int cause, const std::string &where)
{
    if (causes[cause]++ == 0)
        first[cause] = where;
}

void TypingComparison::Tally::add(const Tally &o)
{
    scripts += o.scripts;
    same += o.same;
    for (int c = 0; c < Causes; ++c) {
        causes[c] += o.causes[c];
        // The first example of this tally wins over the other's.
        if (first[c].empty())
            first[c] = o.first[c];
    }
}

TypingComparison::Tally TypingComparison::total() const
{
    Tally t;
    for (const Tally &p : parts)
        t.add(p);
    return t;
}

void TypingComparison::add(const TypingComparison &o)
{
    for (int p = 0; p < Parts; ++p)
        parts[p].add(o.parts[p]);
}

double TypingComparison::acceptable() const
{
    const Tally t = total();
    // Same plus unavoidable over all scripts: 180 same and 10 unavoidable of 200 gives 95.0; no
    // scripts gives 100.
    return t.scripts ? 100.0 * double(t.same + t.unavoidable()) / double(t.scripts) : 100.0;
}

// Markdown tables: one row per part and a total, then one row per cause with its first example
// when `firsts` is set.
std::string TypingComparison::table(bool firsts) const
{
    char line[512];
    const auto percent = [](long part, long whole) { return whole ? 100.0 * double(part) / double(whole) : 100.0; };
    std::string out = "| Part | Scripts | Same | Unavoidable | Avoidable | Same or unavoidable, % |\n"
                      "|:---|---:|---:|---:|---:|---:|\n";
    const auto row = [&](const char *name, const Tally &t) {
        std::snprintf(line, sizeof line, "| %s | %ld | %ld | %ld | %ld | %.3f |\n", name, t.scripts, t.same,
                      t.unavoidable(), t.avoidable(), percent(t.same + t.unavoidable(), t.scripts));
        out += line;
    };
    for (int p = 0; p < Parts; ++p)
        row(part_names[p], parts[p]);
    const Tally t = total();
    row("All", t);
    out += "\n| Cause of a difference | Kind | Scripts | % of all |\n|:---|:---|---:|---:|\n";
    for (int c = 0; c < Causes; ++c) {
        std::snprintf(line, sizeof line, "| %s | %s | %ld | %.3f |\n", cause_names[c],
                      c < FirstAvoidable ? "unavoidable" : "avoidable", t.causes[c],
                      percent(t.causes[c], t.scripts));
        out += line;
        if (firsts && t.causes[c])
            out += "|   first: " + t.first[c] + " | | | |\n";
    }
    return out;
}

uint32_t seedOf(const std::string &name)
{
    // 32-bit FNV-1a; the same name always gives the same seed, so a pair's random scripts repeat
    // from run to run.
    uint32_t h = 2166136261u;
    for (const char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

TypingComparison compareTyping(xkb_keymap *keymap, xkb_compose_table *table, const Zmap &zmap,
                               const std::string &name, uint32_t seed, std::vector<std::string> *differences)
{
    TypingComparison out;
    const Keys keys = findKeys(keymap);
    Runner runner(keymap, table, zmap, keys);
    // Every script is run, tallied in its part and, when it differs, given a cause; a difference
    // without one counts as OtherCharacter.
    const auto count = [&](int part, const Script &s) {
        const Runner::Result r = runner.run(s);
        TypingComparison::Tally &t = out.parts[part];
        ++t.scripts;
        if (r.same())
            ++t.same;
        else {
            const int cause = r.cause < 0 ? TypingComparison::OtherCharacter : r.cause;
            t.differ(cause, name + " " + r.why);
            if (differences)
                differences->push_back(std::string(TypingComparison::cause_names[cause]) + ": " + r.why);
        }
        return r;
    };

    std::set<uint16_t> zmap_keys;
    for (const Mapping &m : zmap.keymap)
        zmap_keys.insert(m.keycode);

    // (a), and the places of characters, dead keys and Compose keys.
    std::vector<Place> characters, dead_keys, compose_keys;
    std::set<char32_t> seen;
    std::set<uint16_t> pool;
    // Each of the 16 sets of four bits is tried; a set is skipped when one of its modifiers has no
    // key.
    for (uint8_t set = 0; set < 16; ++set) {
        bool reachable = true;
        for (int bit = 0; bit < 4; ++bit)
            reachable = reachable && (!(set & (1u << bit)) || keys.modifier[bit]);
        if (!reachable)
            continue;
        for (uint16_t key = 1; key <= LastKey; ++key) {
            // A key that is in neither the xkb keymap nor the zmap is skipped.
            if (!xkb_keymap_num_layouts_for_key(keymap, key + EvdevOffset) && !zmap_keys.count(key))
                continue;
            const Script s = oneKey(keys, key, set);
            // A first run of the key's script gives the keysym and zmap action of its own press.
            const Runner::Result probe = runner.run(s);
            using keyconv::typing::Action;
            const bool dead = xkb2zmap::isDeadKeysym(probe.last_keysym) || probe.last_action == Action::DeadKey;
            const bool compose = probe.last_keysym == XKB_KEY_Multi_key || probe.last_action == Action::ComposeStart;
            // A key that types nothing on either side and is neither dead nor Compose is not
            // counted.
            if (probe.xkb_text.empty() && probe.zmap_text.empty() && !dead && !compose)
                continue;
            count(TypingComparison::SingleKeys, s);
            pool.insert(key);
            if (dead)
                dead_keys.push_back({key, set, probe.last_keysym});
            else if (compose)
                compose_keys.push_back({key, set, probe.last_keysym});
            else if (!(set & (ModControl | ModAlt))) {
                const std::u32string &text = probe.xkb_text.empty() ? probe.zmap_text : probe.xkb_text;
                if (text.size() == 1 && seen.insert(text[0]).second)
                    characters.push_back({key, set, probe.last_keysym});
            }
        }
    }

    // (b)
    if (keys.caps) {
        // Caps Lock on, the key, Caps Lock off, without and with Shift; the Shift case is skipped
        // when there is no Shift key.
        const Script caps = {{keys.caps, true}, {keys.caps, false}};
        for (uint8_t set : {uint8_t(0), uint8_t(ModShift)}) {
            if (set && !keys.modifier[0])
                continue;
            for (const uint16_t key : pool)
                if (key != keys.caps)
                    count(TypingComparison::CapsLock, caps + oneKey(keys, key, set) + caps);
        }
    }

    // (c)
    for (const Place &d : dead_keys)
        for (const Place &c : characters)
            count(TypingComparison::DeadKeys, oneKey(keys, d.key, d.set) + oneKey(keys, c.key, c.set));

    // (d)
    for (const Place &m : compose_keys) {
        for (const Place &c1 : characters) {
            // Only first characters that start a sequence in the compose table are followed by
            // every character as the second.
            if (runner.probe({XKB_KEY_Multi_key, c1.keysym}) != XKB_COMPOSE_COMPOSING)
                continue;
            const Script start = oneKey(keys, m.key, m.set) + oneKey(keys, c1.key, c1.set);
            for (const Place &c2 : characters)
                count(TypingComparison::ComposeKey, start + oneKey(keys, c2.key, c2.set));
        }
    }

    // (e)
    for (int k = 0; k < 4; ++k)
        if (keys.modifier[k])
            pool.insert(keys.modifier[k]);
    if (keys.caps)
        pool.insert(keys.caps);
    const std::vector<uint16_t> choices(pool.begin(), pool.end());
    std::mt19937 random(seed);
    for (int i = 0; i < RandomScripts && !choices.empty(); ++i) {
        Script s;
        std::set<uint16_t> down;
        const uint32_t events = 1 + random() % RandomEvents;
        for (uint32_t e = 0; e < events; ++e) {
            const uint16_t key = choices[random() % choices.size()];
            // A key not down is pressed and a key down is released: choosing key 30 twice gives
            // +30 -30.
            const bool press = down.insert(key).second;
            if (!press)
                down.erase(key);
            s.push_back({key, press});
        }
        // Keys left down are released in ascending key order, the order of the std::set.
        for (const uint16_t key : down)
            s.push_back({key, false});
        count(TypingComparison::Random, s);
    }
    return out;
}

// Without a context or a compose file for the locale, m_compose and m_table stay empty.
PairComparer::PairComparer(const std::string &locale)
    : m_context(xkb2zmap::makeContext(xkb2zmap::systemXkbRoot(), m_log))
{
    const auto file = xkb2zmap::composeFileForLocale(xkb2zmap::systemLocaleDir(), locale);
    if (!m_context || !file)
        return;
    m_file = *file;
    const keyconv::FileDescriptor fd = keyconv::openForReading(m_file);
    xkb2zmap::ComposeReader reader(xkb2zmap::systemLocaleDir(), locale);
    const auto text = fd.valid() ? reader.read(fd, m_file) : std::nullopt;
    if (!text)
        return;
    // The same compose text feeds the converter and libxkbcommon's table, so both sides read one
    // file.
    m_compose.emplace(*text, m_file, locale, false);
    m_table = xkb2zmap::loadComposeTable(m_context.get(), *text, locale);
}

std::optional<Zmap> PairComparer::convert(const std::string &layout, const std::string &variant,
                                          std::string &why)
{
    xkb2zmap::Job job;
    job.root = xkb2zmap::systemXkbRoot();
    job.display = xkb2zmap::layoutDisplayName(layout, variant);
    // pc105 with the layout, the variant and no options; compareWith() compiles the same names.
    job.names = {"pc105", layout, variant, ""};
    job.compose = &*m_compose;
    const xkb2zmap::Conversion c = xkb2zmap::convertLayout(job);
    if (c.status != xkb2zmap::StatusOk) {
        why = c.message;
        return std::nullopt;
    }
    return Zmap{c.keymap, c.compose};
}

std::optional<TypingComparison> PairComparer::compareWith(const std::string &layout, const std::string &variant,
                                                          const Zmap &zmap, std::string &why,
                                                          std::vector<std::string> *differences)
{
    // The keymap is compiled separately from the conversion's own, so the zmap is compared with an
    // independent result.
    const auto keymap = xkb2zmap::compileNames(m_context.get(), {"pc105", layout, variant, ""});
    if (!keymap) {
        why = "libxkbcommon does not compile it a second time";
        return std::nullopt;
    }
    const std::string name = xkb2zmap::layoutDisplayName(layout, variant);
    // The seed comes from the display name, so each pair has its own repeatable random scripts.
    return compareTyping(keymap.get(), m_table.get(), zmap, name, seedOf(name), differences);
}

std::optional<TypingComparison> PairComparer::compare(const std::string &layout, const std::string &variant,
                                                      std::string &why, std::vector<std::string> *differences)
{
    const auto zmap = convert(layout, variant, why);
    return zmap ? compareWith(layout, variant, *zmap, why, differences) : std::nullopt;
}

} // namespace testsupport
