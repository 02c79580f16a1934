// SPDX-License-Identifier: MIT
// Compose rules: the sequences of the Compose table that the layout reaches,
// asked of libxkbcommon's compose state one by one.
#include "compose.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <utility>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "handles.h"
#include "keysyms/keysyms.h"
#include "model/format.h"
#include "platform/textdecoder.h"

namespace xkb2zmap {

namespace {

using ZKeyboardMap::Composing;

enum class Outcome {
    Nothing,   // no sequence goes this way
    Composing, // a longer sequence goes on from here
    Character, // one character a rule can hold
    Unfit,     // a result that is not one character up to U+FFFF
};

class Prober {
public:
    Prober(xkb_compose_table *table, std::size_t budget)
        : m_state(xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS)), m_budget(budget)
    {
        m_utf8.setCharset("UTF-8");
    }

    bool ready() const { return m_state != nullptr; }
    std::size_t asked() const { return m_asked; }
    // Whether a sequence went unasked for want of budget.
    bool refused() const { return m_refused; }

    // Asks for one sequence; Nothing without asking once the budget is spent.
    Outcome feed(std::initializer_list<xkb_keysym_t> sequence, uint16_t &result)
    {
        if (m_asked >= m_budget) {
            m_refused = true;
            return Outcome::Nothing;
        }
        ++m_asked;
        xkb_compose_state_reset(m_state.get());
        xkb_compose_status status = XKB_COMPOSE_NOTHING;
        std::size_t fed = 0;
        for (const xkb_keysym_t keysym : sequence) {
            xkb_compose_state_feed(m_state.get(), keysym);
            status = xkb_compose_state_get_status(m_state.get());
            ++fed;
            // Every key but the last must keep a sequence going.
            if (fed < sequence.size() && status != XKB_COMPOSE_COMPOSING)
                return Outcome::Nothing;
        }
        if (status == XKB_COMPOSE_COMPOSING)
            return Outcome::Composing;
        if (status != XKB_COMPOSE_COMPOSED)
            return Outcome::Nothing;
        char buffer[64];
        const int size = xkb_compose_state_get_utf8(m_state.get(), buffer, sizeof buffer);
        if (size <= 0 || static_cast<std::size_t>(size) >= sizeof buffer)
            return Outcome::Unfit;
        // One UTF-16 unit that is no surrogate is one character up to U+FFFF.
        const std::u16string text = m_utf8.decode(std::string_view(buffer, std::size_t(size)));
        if (text.size() != 1 || (text[0] >= 0xd800 && text[0] <= 0xdfff)
            || text[0] == keyconv::format::NoCharacter)
            return Outcome::Unfit;
        result = text[0];
        return Outcome::Character;
    }

private:
    ComposeStatePtr m_state;
    keyconv::TextDecoder m_utf8;
    std::size_t m_budget;
    std::size_t m_asked = 0;
    bool m_refused = false;
};

using Pair = std::pair<uint16_t, uint16_t>;

// Keeps a rule that fits, counts a sequence that does not. The first rule
// for a pair of characters stays.
void keep(Outcome outcome, Pair pair, uint16_t result, std::map<Pair, uint16_t> &rules,
          int &left_out)
{
    if (outcome == Outcome::Character)
        rules.emplace(pair, result);
    else if (outcome != Outcome::Nothing)
        ++left_out;
}

} // namespace

ComposeResult composeRules(xkb_compose_table *table, const WalkResult &walk, std::size_t budget)
{
    ComposeResult out;
    if (!table)
        return out;
    Prober prober(table, budget);
    if (!prober.ready())
        return out;

    std::map<Pair, uint16_t> dead_rules;
    for (const xkb_keysym_t dead : walk.dead_keys) {
        const uint16_t accent = deadKeyCharacter(dead);
        for (const auto &[keysym, character] : walk.typed) {
            uint16_t result = 0;
            const Outcome outcome = prober.feed({dead, keysym}, result);
            keep(outcome, Pair{accent, character}, result, dead_rules, out.left_out);
        }
    }

    std::map<Pair, uint16_t> compose_rules;
    if (walk.has_compose_key) {
        uint16_t unused = 0;
        for (const auto &[first, first_character] : walk.typed) {
            if (prober.feed({XKB_KEY_Multi_key, first}, unused) != Outcome::Composing)
                continue;
            for (const auto &[second, second_character] : walk.typed) {
                uint16_t result = 0;
                const Outcome outcome = prober.feed({XKB_KEY_Multi_key, first, second}, result);
                keep(outcome, Pair{first_character, second_character}, result, compose_rules,
                     out.left_out);
            }
        }
    }

    out.asked = prober.asked();
    out.stopped = prober.refused();
    for (const auto &[pair, result] : dead_rules)
        out.rules.push_back(Composing{pair.first, pair.second, result});
    for (const auto &[pair, result] : compose_rules) {
        const auto dead = dead_rules.find(pair);
        if (dead == dead_rules.end()) {
            out.rules.push_back(Composing{pair.first, pair.second, result});
        } else if (dead->second != result) {
            out.conflicts.push_back({pair.first, pair.second, dead->second, result});
        }
    }
    return out;
}

} // namespace xkb2zmap
