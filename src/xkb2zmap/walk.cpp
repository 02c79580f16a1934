// SPDX-License-Identifier: MIT
// The state walk over every key and modifier set of a compiled keymap.
#include "walk.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "handles.h"
#include "keysyms/keysyms.h"
#include "model/format.h"

namespace xkb2zmap {

namespace {

using namespace ZKeyboardMap;
using namespace keyconv::format;

// XKB key codes are evdev key codes plus 8.
constexpr xkb_keycode_t EvdevOffset = 8;

// The XKB key codes that a record can hold (evdev 1..0x2ff), whatever range
// the keymap declares: a keymap may declare millions of codes.
xkb_keycode_t firstKey(xkb_keymap *keymap)
{
    return std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), EvdevOffset + MinKeycode);
}

xkb_keycode_t lastKey(xkb_keymap *keymap)
{
    return std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), EvdevOffset + MaxKeycode);
}

xkb_mod_mask_t namedMask(xkb_keymap *keymap, const char *name)
{
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID || index >= 32 ? 0 : xkb_mod_mask_t(1) << index;
}

xkb_keysym_t firstLevelKeysym(xkb_keymap *keymap, xkb_keycode_t key)
{
    const xkb_keysym_t *syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &syms);
    return n == 1 ? syms[0] : XKB_KEY_NoSymbol;
}

// The modifiers that pressing the first key whose level-1 keysym is `keysym`
// sets, as `component` tells them; 0 when no key has it.
xkb_mod_mask_t pressedMask(xkb_keymap *keymap, xkb_keysym_t keysym, xkb_state_component component)
{
    for (xkb_keycode_t key = firstKey(keymap); key <= lastKey(keymap); ++key) {
        if (firstLevelKeysym(keymap, key) != keysym)
            continue;
        StatePtr state(xkb_state_new(keymap));
        if (!state)
            return 0;
        xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
        return xkb_state_serialize_mods(state.get(), component);
    }
    return 0;
}

// A modifier key: the Zv key code and the zmap modifier of what pressing it
// does to the state.
struct ModifierRole {
    uint32_t zvcode;
    uint16_t special;
};

// What pressing `key` does with the modifiers `held` already on (locked, so
// that only what the key itself sets shows as depressed or latched).
std::optional<ModifierRole> pressedRole(xkb_keymap *keymap, xkb_keycode_t key,
                                        const ModifierMasks &masks, xkb_mod_mask_t held)
{
    StatePtr state(xkb_state_new(keymap));
    if (!state)
        return std::nullopt;
    if (held)
        xkb_state_update_mask(state.get(), 0, 0, held, 0, 0, 0);
    xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
    const xkb_mod_mask_t set = xkb_state_serialize_mods(
        state.get(), xkb_state_component(XKB_STATE_MODS_DEPRESSED | XKB_STATE_MODS_LATCHED));
    // One role per key; AltGr first, as its modifier may also be one of the
    // others in odd keymaps.
    if (masks.altgr && (set & masks.altgr))
        return ModifierRole{consoleKeyCode("AltGr"), ModAltGr};
    if (set & masks.control)
        return ModifierRole{consoleKeyCode("Control"), ModControl};
    if (set & masks.alt)
        return ModifierRole{consoleKeyCode("Alt"), ModAlt};
    if (set & masks.shift)
        return ModifierRole{consoleKeyCode("Shift"), ModShift};
    return std::nullopt;
}

bool hasCharacter(xkb_keysym_t keysym)
{
    return xkb_keysym_to_utf32(keysym) != 0 || isDeadKeysym(keysym);
}

// A character a user types as text, or a dead key.
bool typesText(xkb_keysym_t keysym)
{
    const uint32_t c = xkb_keysym_to_utf32(keysym);
    return (c >= 0x20 && c != 0x7f) || isDeadKeysym(keysym);
}

// Whether a keysym gives a record of its own on a key that is no modifier.
bool makesRecord(xkb_keysym_t keysym)
{
    return hasCharacter(keysym) || systemCode(keysym) || specialKeyCode(keysym);
}

// The keys of the keypad, by their place: a keypad keysym elsewhere (on a
// number row) does not make a key one, nor does another keysym on the keypad
// make it none.
bool onKeypad(uint16_t evdev)
{
    switch (evdev) {
    case KEY_KPASTERISK:
    case KEY_KP7: case KEY_KP8: case KEY_KP9: case KEY_KPMINUS:
    case KEY_KP4: case KEY_KP5: case KEY_KP6: case KEY_KPPLUS:
    case KEY_KP1: case KEY_KP2: case KEY_KP3: case KEY_KP0: case KEY_KPDOT:
    case KEY_KPJPCOMMA: case KEY_KPENTER: case KEY_KPSLASH: case KEY_KPEQUAL:
    case KEY_KPPLUSMINUS: case KEY_KPCOMMA: case KEY_KPLEFTPAREN: case KEY_KPRIGHTPAREN:
        return true;
    default:
        return false;
    }
}

// The keysym the state gives for a key; NoSymbol for none or several, and
// for VoidSymbol, which stands for nothing as it does in a console keymap.
xkb_keysym_t oneKeysym(xkb_state *state, xkb_keycode_t key, bool &several)
{
    const xkb_keysym_t *syms = nullptr;
    const int n = xkb_state_key_get_syms(state, key, &syms);
    several = n > 1;
    return n == 1 && syms[0] != XKB_KEY_VoidSymbol ? syms[0] : XKB_KEY_NoSymbol;
}

std::string keyName(xkb_keymap *keymap, xkb_keycode_t key)
{
    const char *name = xkb_keymap_key_get_name(keymap, key);
    return name ? std::string(name) : std::string();
}

// What the walk keeps of one key from set to set.
struct Key {
    xkb_keycode_t code = 0;
    std::string name;
    // What pressing it in the plain set makes it; a key that sets a
    // modifier there stays that modifier in every set that holds the
    // modifier, so that its release finds it, and elsewhere does what it
    // does in that set.
    std::optional<ModifierRole> role;
    bool keypad = false;
    bool typing = false;
    std::vector<bool> levels_reached; // by level of the first group
    std::set<xkb_keysym_t> produced;
    std::set<xkb_keysym_t> lost;
    // Keysyms that the key's own modifier hides, with the first set.
    std::vector<std::pair<uint8_t, xkb_keysym_t>> hidden;
    std::vector<Loss> losses;

    uint16_t evdev() const { return static_cast<uint16_t>(code - EvdevOffset); }
};

// The walk: modifier sets outside, keys inside, so that the states change
// once per set. Keypad keys are read with NumLock on; Caps Lock is asked of
// states of its own.
class Walker {
public:
    Walker(xkb_keymap *keymap, WalkResult &result)
        : m_keymap(keymap), m_masks(modifierMasks(keymap)), m_result(result)
    {
        for (auto &row : m_states)
            for (StatePtr &state : row)
                state.reset(xkb_state_new(keymap));
    }

    bool ready() const
    {
        for (const auto &row : m_states)
            for (const StatePtr &state : row)
                if (!state)
                    return false;
        return true;
    }

    void run()
    {
        for (xkb_keycode_t code = firstKey(m_keymap); code <= lastKey(m_keymap); ++code) {
            if (xkb_keymap_num_layouts_for_key(m_keymap, code) != 0)
                m_keys.push_back(makeKey(code));
        }
        for (uint8_t set = 0; set < 16; ++set) {
            if ((set & ModAltGr) && !m_masks.altgr)
                continue; // no key of this layout holds AltGr
            for (std::size_t keypad = 0; keypad < 2; ++keypad) {
                for (std::size_t caps = 0; caps < 2; ++caps) {
                    const xkb_mod_mask_t locked
                        = (keypad ? m_masks.numlock : 0) | (caps ? m_masks.lock : 0);
                    xkb_state_update_mask(m_states[keypad][caps].get(), maskOf(set), 0, locked,
                                          0, 0, 0);
                }
            }
            for (Key &key : m_keys)
                walkCell(key, set);
        }
        for (Key &key : m_keys) {
            finish(key);
            std::move(key.losses.begin(), key.losses.end(), std::back_inserter(m_result.losses));
        }
    }

    // The typed keysyms; keypad keysyms only for the characters that no
    // other keysym types (a digit that only the keypad has).
    std::vector<std::pair<xkb_keysym_t, uint16_t>> typed() const
    {
        std::map<xkb_keysym_t, uint16_t> all = m_typed;
        std::set<uint16_t> characters;
        for (const auto &[keysym, character] : m_typed)
            characters.insert(character);
        for (const auto &[keysym, character] : m_keypad_typed) {
            if (!characters.count(character))
                all.emplace(keysym, character);
        }
        return {all.begin(), all.end()};
    }

private:
    Key makeKey(xkb_keycode_t code) const
    {
        Key key;
        key.code = code;
        key.name = keyName(m_keymap, code);
        key.role = pressedRole(m_keymap, code, m_masks, 0);
        key.keypad = onKeypad(key.evdev());
        key.typing = !key.keypad && typesSomething(code);
        return key;
    }

    // Calls fn(group, level, keysym) for every keysym on every level of every
    // group of the key until fn returns true; whether it did.
    template <typename Fn> bool anyLevelSymbol(xkb_keycode_t code, Fn fn) const
    {
        const xkb_layout_index_t groups = xkb_keymap_num_layouts_for_key(m_keymap, code);
        for (xkb_layout_index_t g = 0; g < groups; ++g) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap, code, g);
            for (xkb_level_index_t l = 0; l < levels; ++l) {
                const xkb_keysym_t *syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(m_keymap, code, g, l, &syms);
                for (int i = 0; i < n; ++i) {
                    if (fn(g, l, syms[i]))
                        return true;
                }
            }
        }
        return false;
    }

    bool typesSomething(xkb_keycode_t code) const
    {
        return anyLevelSymbol(code, [](xkb_layout_index_t, xkb_level_index_t, xkb_keysym_t keysym) {
            return hasCharacter(keysym);
        });
    }

    xkb_mod_mask_t maskOf(uint8_t set) const
    {
        xkb_mod_mask_t mask = 0;
        if (set & ModShift)
            mask |= m_masks.shift;
        if (set & ModAltGr)
            mask |= m_masks.altgr;
        if (set & ModControl)
            mask |= m_masks.control;
        if (set & ModAlt)
            mask |= m_masks.alt;
        return mask;
    }

    xkb_state *state(const Key &key, bool caps) const
    {
        return m_states[key.keypad ? 1 : 0][caps ? 1 : 0].get();
    }

    // The modifier a key is in `set`, where it gives `keysym`; nullopt where
    // it is no modifier. `hidden` tells that its own modifier hides a keysym
    // that would give a record.
    std::optional<ModifierRole> roleIn(const Key &key, uint8_t set, xkb_keysym_t keysym,
                                       bool &hidden) const
    {
        hidden = false;
        if (!key.role || set == 0)
            return key.role;
        if (set & key.role->special) {
            hidden = makesRecord(keysym);
            return key.role;
        }
        // What the level gives comes first: in the XKB data every level of a
        // key in the modifier map also sets the key's modifier.
        if (makesRecord(keysym))
            return std::nullopt;
        const xkb_mod_mask_t held = maskOf(set) | (key.keypad ? m_masks.numlock : 0);
        if (const auto role = pressedRole(m_keymap, key.code, m_masks, held))
            return role;
        return key.role; // nothing else to do: the modifier it is plain
    }

    void walkCell(Key &key, uint8_t set)
    {
        xkb_state *const plain = state(key, false);
        bool several = false;
        const xkb_keysym_t keysym = oneKeysym(plain, key.code, several);
        const xkb_level_index_t level = xkb_state_key_get_level(plain, key.code, 0);
        if (level != XKB_LEVEL_INVALID) {
            if (level >= key.levels_reached.size())
                key.levels_reached.resize(level + 1);
            key.levels_reached[level] = true;
        }
        if (keysym == XKB_KEY_NoSymbol) {
            if (several) {
                const xkb_keysym_t *syms = nullptr;
                xkb_state_key_get_syms(plain, key.code, &syms);
                lose(key, Loss::NoEquivalent, set, syms[0]);
            }
            return;
        }
        bool hidden = false;
        const std::optional<ModifierRole> role = roleIn(key, set, keysym, hidden);
        if (hidden)
            key.hidden.emplace_back(set, keysym);
        else
            key.produced.insert(keysym);
        const xkb_mod_mask_t consumed
            = xkb_state_key_get_consumed_mods2(plain, key.code, XKB_CONSUMED_MODE_GTK);

        Mapping m{key.evdev(), NoCharacter, NoKey, set, 0, 0};
        if (role) {
            m.zvcode = role->zvcode;
            m.flags = IsModifier;
            m.special = role->special;
        } else if (const auto system = systemCode(keysym)) {
            m.zvcode = EscapeKey;
            m.flags = IsSystem;
            m.special = *system;
        } else if (isDeadKeysym(keysym)) {
            m.zvcode = deadKeyCode(keysym);
            m.unicode = deadKeyCharacter(keysym);
            m.flags = IsDead;
            addUnique(m_result.dead_keys, keysym);
        } else if (const auto special = specialKeyCode(keysym)) {
            m.zvcode = *special;
            // A key with a code of its own types what its code says, as in
            // a console keymap: the keypad digits their digit, Return nothing.
            const uint32_t key_only = *special & ~ZvAddedBits;
            if (key_only <= LastLatin1Key)
                m.unicode = static_cast<uint16_t>(key_only);
            if (keysym == XKB_KEY_Multi_key)
                m_result.has_compose_key = true;
            if (isKeypadKeysym(keysym) && m.unicode != NoCharacter && m.unicode >= 0x20)
                m_keypad_typed.emplace(keysym, m.unicode);
        } else {
            const uint32_t character = xkb_keysym_to_utf32(keysym);
            if (character == 0) {
                lose(key, Loss::NoEquivalent, set, keysym);
                return;
            }
            if (character > 0xffff) {
                lose(key, Loss::AboveBmp, set, keysym);
                return;
            }
            if (character == NoCharacter)
                return; // a noncharacter: nothing to type
            m.unicode = static_cast<uint16_t>(character);
            m.zvcode = characterKeyCode(character);
            if (isKeypadKeysym(keysym) && m.zvcode != NoKey)
                m.zvcode |= ZvKeypad;
            if (character >= 0x20)
                (isKeypadKeysym(keysym) ? m_keypad_typed : m_typed).emplace(keysym, m.unicode);
        }

        // A dead key too: Caps Lock turns fr(dvorak)'s dead circumflex into 6.
        if (!(m.flags & (IsModifier | IsSystem)) && capsLockChanges(key, keysym))
            m.flags |= IsLetter;
        // Control and Alt travel in the key code unless the key used them
        // to choose its symbol.
        if (m.zvcode != NoKey) {
            if ((set & ModControl) && !(consumed & m_masks.control))
                m.zvcode |= ZvControl;
            if ((set & ModAlt) && !(consumed & m_masks.alt))
                m.zvcode |= ZvAlt;
        }
        m_result.keymap.push_back(m);
    }

    bool capsLockChanges(const Key &key, xkb_keysym_t keysym) const
    {
        if (!m_masks.lock)
            return false;
        // Only this call applies Caps Lock's capitalisation to keys whose
        // type ignores Lock (the French é key); typing does the same.
        return xkb_state_key_get_one_sym(state(key, true), key.code) != keysym;
    }

    // What the key's own modifier hid and the key types nowhere else; then
    // the symbols on levels that no modifier set reached (levels 5 to 8,
    // and levels 3 and 4 of a layout without AltGr), and on other groups.
    void finish(Key &key)
    {
        for (const auto &[set, keysym] : key.hidden) {
            if (!key.produced.count(keysym))
                lose(key, Loss::OwnModifier, set, keysym);
        }
        if (key.role)
            return;
        anyLevelSymbol(key.code, [&](xkb_layout_index_t g, xkb_level_index_t l, xkb_keysym_t keysym) {
            if ((g == 0 && l < key.levels_reached.size() && key.levels_reached[l])
                || keysym == XKB_KEY_NoSymbol
                || keysym == XKB_KEY_VoidSymbol || key.produced.count(keysym))
                return false;
            std::string place;
            if (g > 0)
                place = "group " + std::to_string(g + 1) + " ";
            place += "level " + std::to_string(l + 1);
            addLoss(key, Loss::OutOfReach, std::move(place), keysym);
            return false;
        });
    }

    void lose(Key &key, Loss::Kind kind, uint8_t set, xkb_keysym_t keysym)
    {
        if (!key.lost.count(keysym))
            addLoss(key, kind, modifierSetWords(set), keysym);
    }

    static void addLoss(Key &key, Loss::Kind kind, std::string place, xkb_keysym_t keysym)
    {
        // One loss per key and keysym, named by the first place it shows.
        if (!key.lost.insert(keysym).second)
            return;
        // A character is always told of; other keysyms where the key types.
        const bool listed = kind == Loss::AboveBmp || typesText(keysym)
                            || (key.typing && !isWithoutConsole(keysym));
        key.losses.push_back(Loss{kind, key.evdev(), key.name, std::move(place), keysym, listed});
    }

    static void addUnique(std::vector<xkb_keysym_t> &v, xkb_keysym_t keysym)
    {
        if (std::find(v.begin(), v.end(), keysym) == v.end())
            v.push_back(keysym);
    }

    xkb_keymap *m_keymap;
    ModifierMasks m_masks;
    WalkResult &m_result;
    // [keypad][Caps Lock]: the states of the current set.
    std::array<std::array<StatePtr, 2>, 2> m_states;
    std::vector<Key> m_keys;
    std::map<xkb_keysym_t, uint16_t> m_typed;
    std::map<xkb_keysym_t, uint16_t> m_keypad_typed;
};

} // namespace

ModifierMasks modifierMasks(xkb_keymap *keymap)
{
    ModifierMasks masks;
    masks.shift = namedMask(keymap, XKB_MOD_NAME_SHIFT);
    masks.control = namedMask(keymap, XKB_MOD_NAME_CTRL);
    masks.alt = namedMask(keymap, XKB_MOD_NAME_ALT);
    masks.lock = namedMask(keymap, XKB_MOD_NAME_CAPS);
    masks.altgr = pressedMask(keymap, XKB_KEY_ISO_Level3_Shift, XKB_STATE_MODS_DEPRESSED);
    masks.numlock = pressedMask(keymap, XKB_KEY_Num_Lock, XKB_STATE_MODS_LOCKED);
    return masks;
}

std::string modifierSetWords(uint8_t modifiers)
{
    static constexpr std::pair<uint8_t, const char *> words[] = {
        {ModShift, "shift"}, {ModAltGr, "altgr"}, {ModControl, "control"}, {ModAlt, "alt"}};
    std::string out;
    for (const auto &[bit, word] : words) {
        if (modifiers & bit) {
            if (!out.empty())
                out += '+';
            out += word;
        }
    }
    return out.empty() ? "plain" : out;
}

WalkResult walkKeymap(xkb_keymap *keymap)
{
    WalkResult result;
    Walker walker(keymap, result);
    if (!walker.ready())
        return result;
    walker.run();
    std::sort(result.keymap.begin(), result.keymap.end());
    result.typed = walker.typed();
    std::sort(result.dead_keys.begin(), result.dead_keys.end());
    return result;
}

} // namespace xkb2zmap
