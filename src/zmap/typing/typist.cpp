// SPDX-License-Identifier: MIT
#include "typing/typist.h"

#include "model/format.h"
#include "symbols/symboltables.h"

namespace keyconv::typing {

using namespace ZKeyboardMap;

namespace {

uint32_t keyNamed(std::string_view name)
{
    for (std::size_t i = 0; i < symbols::symbol_map_size; ++i)
        if (symbols::symbol_map[i].symbol == name)
            return symbols::symbol_map[i].zvcode;
    return format::NoKey;
}

uint32_t recordKey(uint16_t keycode, uint8_t modifiers) { return uint32_t(keycode) << 8 | modifiers; }

uint32_t ruleKey(uint16_t first, uint16_t second) { return uint32_t(first) << 16 | second; }

// The key a record names, without the modifier and keypad bits.
uint32_t bareKey(const Mapping &m) { return m.zvcode & ~format::ZvAddedBits; }

} // namespace

bool typesText(uint16_t c) { return c >= 0x20 && !(c >= 0x7f && c <= 0x9f) && c != format::NoCharacter; }

uint32_t capsLockKey() { return keyNamed("Caps_Lock"); }
uint32_t numLockKey() { return keyNamed("Num_Lock"); }
uint32_t composeKey() { return keyNamed("Compose"); }

Typist::Typist(const std::vector<Mapping> &keymap, const std::vector<Composing> &compose)
{
    m_records.reserve(keymap.size());
    for (const Mapping &m : keymap)
        m_records.emplace(recordKey(m.keycode, m.modifiers), m);
    m_rules.reserve(compose.size());
    // emplace keeps what is there: the first rule for two characters wins.
    for (const Composing &c : compose)
        m_rules.emplace(ruleKey(c.first, c.second), c.result);
}

void Typist::reset()
{
    m_held.clear();
    m_text.clear();
    m_modifiers = 0;
    m_caps = m_num = m_sequence = false;
    m_accent.reset();
    m_first.reset();
}

const Mapping *Typist::find(uint16_t keycode, uint8_t modifiers) const
{
    const auto at = m_records.find(recordKey(keycode, modifiers));
    return at == m_records.end() ? nullptr : &at->second;
}

// Exact match of key code and S; with Caps Lock on, a letter takes the
// record of the other Shift state where there is one.
const Mapping *Typist::lookup(uint16_t keycode) const
{
    const Mapping *m = find(keycode, m_modifiers);
    if (m && m_caps && (m->flags & IsLetter)) {
        if (const Mapping *other = find(keycode, static_cast<uint8_t>(m_modifiers ^ ModShift)))
            return other;
    }
    return m;
}

std::optional<uint16_t> Typist::rule(uint16_t first, uint16_t second) const
{
    const auto at = m_rules.find(ruleKey(first, second));
    return at == m_rules.end() ? std::nullopt : std::optional<uint16_t>(at->second);
}

Step Typist::press(uint16_t keycode)
{
    Step step;
    const Mapping *m = lookup(keycode);
    if (!m)
        return step;
    step.record = *m;
    if (m->flags & IsModifier)
        modifier(keycode, *m, step);
    else if (bareKey(*m) == capsLockKey()) {
        m_caps = !m_caps;
        step.action = Action::CapsLock;
    } else if (bareKey(*m) == numLockKey()) {
        m_num = !m_num;
        step.action = Action::NumLock;
    } else if (m->flags & IsDead)
        deadKey(*m, step);
    else if (bareKey(*m) == composeKey())
        startSequence(step);
    else if (m->zvcode & format::ZvControl)
        step.action = Action::Shortcut;
    else if (typesText(m->unicode))
        character(m->unicode, step);
    else
        step.action = Action::Nothing;
    return step;
}

Step Typist::release(uint16_t keycode)
{
    Step step;
    step.action = Action::Release;
    const auto held = m_held.find(keycode);
    if (held == m_held.end())
        return step;
    step.action = Action::ModifierUp;
    m_modifiers = static_cast<uint8_t>(m_modifiers & ~held->second);
    m_held.erase(held);
    return step;
}

// A modifier key sets the bits of its special field; its release clears
// those bits and no others.
void Typist::modifier(uint16_t keycode, const Mapping &m, Step &step)
{
    const auto bits = static_cast<uint8_t>(m.special);
    m_modifiers |= bits;
    m_held[keycode] |= bits;
    step.action = Action::Modifier;
}

// A dead key while an accent is pending or a sequence runs is its accent's
// character; otherwise its accent waits for the next character.
void Typist::deadKey(const Mapping &m, Step &step)
{
    if (m_accent || m_sequence) {
        character(m.unicode, step);
        return;
    }
    m_accent = m.unicode;
    step.action = Action::DeadKey;
}

// The Compose key drops a pending accent or sequence and starts anew.
void Typist::startSequence(Step &step)
{
    m_accent.reset();
    m_sequence = true;
    m_first.reset();
    step.action = Action::ComposeStart;
}

// A character typed: taken by a running sequence, joined with a pending
// accent, or typed as it is.
void Typist::character(uint16_t c, Step &step)
{
    step.action = Action::Character;
    if (m_sequence) {
        if (!m_first) {
            m_first = c;
            return;
        }
        const std::optional<uint16_t> result = rule(*m_first, c);
        m_sequence = false;
        m_first.reset();
        if (result)
            emit(*result, step);
        return;
    }
    if (m_accent) {
        const uint16_t accent = *m_accent;
        m_accent.reset();
        if (const std::optional<uint16_t> result = rule(accent, c)) {
            emit(*result, step);
            return;
        }
        emit(accent, step);
        if (c == u' ' || c == accent)
            return;
    }
    emit(c, step);
}

void Typist::emit(uint16_t c, Step &step)
{
    step.typed += static_cast<char16_t>(c);
    m_text += static_cast<char16_t>(c);
}

} // namespace keyconv::typing
