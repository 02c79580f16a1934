// SPDX-License-Identifier: MIT
// The state walk over every key and modifier set of a compiled keymap.
#include "walk.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "handles.h"
#include "keysyms.h"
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

std::optional<ModifierRole> modifierRole(xkb_keymap *keymap, xkb_keycode_t key,
                                         const ModifierMasks &masks)
{
    StatePtr state(xkb_state_new(keymap));
    if (!state)
        return std::nullopt;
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
    return xkb_keysym_to_utf32(keysym) != 0 || isMappedDeadKey(keysym);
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

class KeyWalker {
public:
    KeyWalker(xkb_keymap *keymap, WalkResult &result)
        : m_keymap(keymap), m_masks(modifierMasks(keymap)), m_state(xkb_state_new(keymap)),
          m_result(result)
    {
    }

    bool ready() const { return m_state != nullptr; }

    std::vector<std::pair<xkb_keysym_t, uint16_t>> typed() const
    {
        return {m_typed.begin(), m_typed.end()};
    }

    void walkKey(xkb_keycode_t key)
    {
        if (xkb_keymap_num_layouts_for_key(m_keymap, key) == 0)
            return;
        m_key = key;
        m_name = keyName(m_keymap, key);
        m_role = modifierRole(m_keymap, key, m_masks);
        m_keypad = isKeypadKeysym(firstLevelKeysym(m_keymap, key));
        m_typing = !m_keypad && typesSomething();
        m_levels_reached.clear();
        m_produced.clear();
        m_lost.clear();

        for (uint8_t set = 0; set < 16; ++set) {
            if ((set & ModAltGr) && !m_masks.altgr)
                continue; // no key of this layout holds AltGr
            walkSet(set);
        }
        if (!m_role)
            collectUnreachedLevels();
    }

private:
    // Calls fn(group, level, keysym) for every keysym on every level of every
    // group of the key until fn returns true; whether it did.
    template <typename Fn> bool anyLevelSymbol(Fn fn) const
    {
        const xkb_layout_index_t groups = xkb_keymap_num_layouts_for_key(m_keymap, m_key);
        for (xkb_layout_index_t g = 0; g < groups; ++g) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap, m_key, g);
            for (xkb_level_index_t l = 0; l < levels; ++l) {
                const xkb_keysym_t *syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(m_keymap, m_key, g, l, &syms);
                for (int i = 0; i < n; ++i) {
                    if (fn(g, l, syms[i]))
                        return true;
                }
            }
        }
        return false;
    }

    bool typesSomething() const
    {
        return anyLevelSymbol([](xkb_layout_index_t, xkb_level_index_t, xkb_keysym_t keysym) {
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

    void walkSet(uint8_t set)
    {
        const xkb_mod_mask_t locked = m_keypad ? m_masks.numlock : 0;
        xkb_state_update_mask(m_state.get(), maskOf(set), 0, locked, 0, 0, 0);
        bool several = false;
        const xkb_keysym_t keysym = oneKeysym(m_state.get(), m_key, several);
        m_levels_reached.insert(xkb_state_key_get_level(m_state.get(), m_key, 0));
        if (keysym == XKB_KEY_NoSymbol) {
            if (several) {
                const xkb_keysym_t *syms = nullptr;
                xkb_state_key_get_syms(m_state.get(), m_key, &syms);
                lose(Loss::NoEquivalent, set, syms[0]);
            }
            return;
        }
        m_produced.insert(keysym);
        const xkb_mod_mask_t consumed = xkb_state_key_get_consumed_mods2(
            m_state.get(), m_key, XKB_CONSUMED_MODE_GTK);

        Mapping m{static_cast<uint16_t>(m_key - EvdevOffset), NoCharacter, NoKey, set, 0, 0};
        if (m_role) {
            m.zvcode = m_role->zvcode;
            m.flags = IsModifier;
            m.special = m_role->special;
        } else if (const auto system = systemCode(keysym)) {
            m.zvcode = EscapeKey;
            m.flags = IsSystem;
            m.special = *system;
        } else if (isMappedDeadKey(keysym)) {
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
        } else {
            const uint32_t character = xkb_keysym_to_utf32(keysym);
            if (character == 0) {
                lose(Loss::NoEquivalent, set, keysym);
                return;
            }
            if (character > 0xffff) {
                lose(Loss::AboveBmp, set, keysym);
                return;
            }
            if (character == NoCharacter)
                return; // a noncharacter: nothing to type
            m.unicode = static_cast<uint16_t>(character);
            m.zvcode = characterKeyCode(character);
            if (isKeypadKeysym(keysym) && m.zvcode != NoKey)
                m.zvcode |= ZvKeypad;
            if (!isKeypadKeysym(keysym) && character >= 0x20)
                m_typed.emplace(keysym, m.unicode);
        }

        if (!(m.flags & (IsDead | IsModifier | IsSystem)) && capsLockChanges(set, keysym))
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

    bool capsLockChanges(uint8_t set, xkb_keysym_t keysym)
    {
        if (!m_masks.lock)
            return false;
        const xkb_mod_mask_t locked = (m_keypad ? m_masks.numlock : 0) | m_masks.lock;
        xkb_state_update_mask(m_state.get(), maskOf(set), 0, locked, 0, 0, 0);
        // Only this call applies Caps Lock's capitalisation to keys whose
        // type ignores Lock (the French é key); typing does the same.
        return xkb_state_key_get_one_sym(m_state.get(), m_key) != keysym;
    }

    // Symbols on levels that no modifier set reached (levels 5 to 8, and
    // levels 3 and 4 of a layout without AltGr), and on other groups.
    void collectUnreachedLevels()
    {
        anyLevelSymbol([this](xkb_layout_index_t g, xkb_level_index_t l, xkb_keysym_t keysym) {
            if ((g == 0 && m_levels_reached.count(l)) || keysym == XKB_KEY_NoSymbol
                || keysym == XKB_KEY_VoidSymbol || m_produced.count(keysym))
                return false;
            std::string place;
            if (g > 0)
                place = "group " + std::to_string(g + 1) + " ";
            place += "level " + std::to_string(l + 1);
            addLoss(Loss::OutOfReach, std::move(place), keysym);
            return false;
        });
    }

    void lose(Loss::Kind kind, uint8_t set, xkb_keysym_t keysym)
    {
        addLoss(kind, modifierSetWords(set), keysym);
    }

    void addLoss(Loss::Kind kind, std::string place, xkb_keysym_t keysym)
    {
        // One loss per key and keysym, named by the first place it shows.
        if (!m_lost.insert(keysym).second)
            return;
        const bool listed = kind == Loss::AboveBmp || (m_typing && !isWithoutConsole(keysym));
        m_result.losses.push_back(Loss{kind, static_cast<uint16_t>(m_key - EvdevOffset), m_name,
                                       std::move(place), keysym, listed});
    }

    static void addUnique(std::vector<xkb_keysym_t> &v, xkb_keysym_t keysym)
    {
        if (std::find(v.begin(), v.end(), keysym) == v.end())
            v.push_back(keysym);
    }

    xkb_keymap *m_keymap;
    ModifierMasks m_masks;
    StatePtr m_state;
    WalkResult &m_result;

    xkb_keycode_t m_key = 0;
    std::string m_name;
    std::optional<ModifierRole> m_role;
    bool m_keypad = false;
    bool m_typing = false;
    std::set<xkb_level_index_t> m_levels_reached;
    std::set<xkb_keysym_t> m_produced;
    std::set<xkb_keysym_t> m_lost;
    std::map<xkb_keysym_t, uint16_t> m_typed;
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
    KeyWalker walker(keymap, result);
    if (!walker.ready())
        return result;
    for (xkb_keycode_t key = firstKey(keymap); key <= lastKey(keymap); ++key)
        walker.walkKey(key);
    std::sort(result.keymap.begin(), result.keymap.end());
    result.typed = walker.typed();
    std::sort(result.dead_keys.begin(), result.dead_keys.end());
    return result;
}

} // namespace xkb2zmap
