// SPDX-License-Identifier: MIT
#pragma once
// A zmap against libxkbcommon's own answers for the layout it stands for.
// Used by the registry test (every pair, in CI) and by bench/xkb_agreement
// (the table of bench/RESULTS.md).
//
// Characters: every Linux key code 1..255 in each of the 16 sets of Shift,
// AltGr, Control and Alt. libxkbcommon's state gets the set as its depressed
// modifiers through the virtual modifiers (Shift, LevelThree, Control, Alt;
// not through the keys the tool takes them from), and NumLock locked for the
// keys whose XKB name puts them on the keypad (KP...) where a key locks
// NumLock. A cell counts when
// either side gives a character (U+0020 and above, not U+007F) or a dead
// key the zmap can hold; it agrees when the record of that key and set has
// the same character (or the same dead key).
//
// Compose sequences: with the keysyms that the cells type (keypad keys
// included) and the dead keys they give, libxkbcommon's compose state is
// asked for dead key + key and, where a cell gives Multi_key, Compose + key +
// key; every sequence that gives one character up to U+FFFF (not U+FFFF)
// counts, and agrees when the zmap has the rule for its two characters with
// that result.

#include <array>
#include <cstdint>
#include <string>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include "keyboardmap.h"

namespace testsupport {

struct Agreement {
    // Why a character cell disagrees.
    enum CellCause {
        AboveBmp,        // libxkbcommon types a character above U+FFFF
        ModifierRecord,  // the zmap has a modifier record there
        NoRecord,        // the zmap has no record, or one without a character
        KeypadCell,      // a different character on a key of the keypad
        OtherCharacter,  // a different character elsewhere
        DeadKey,         // a dead key on one side only, or another one
        Extra,           // the zmap types where libxkbcommon types nothing
        CellCauses
    };
    // Why a compose sequence is not in the zmap.
    enum ComposeCause {
        NoRule,           // no rule for its two characters
        DeadBeatsCompose, // the dead key's rule for the same characters wins
        SameCharacters,   // another keysym with the same characters gives another result
        OtherResult,      // a rule with another result
        ComposeCauses
    };
    static constexpr const char *cell_cause_names[CellCauses] = {
        "above U+FFFF",
        "a modifier record where libxkbcommon types",
        "no record with a character",
        "another character on the keypad",
        "another character",
        "a dead key on one side only, or another one",
        "a character where libxkbcommon types none",
    };
    static constexpr const char *compose_cause_names[ComposeCauses] = {
        "no rule for the two characters",
        "the dead key's rule for the same characters is kept",
        "another keysym with the same characters gives another result",
        "a rule with another result",
    };

    // What was compared, what agreed, and what did not by cause, with the
    // first case of each cause.
    template <std::size_t Causes> struct Tally {
        long compared = 0;
        long agreeing = 0;
        std::array<long, Causes> causes{};
        std::array<std::string, Causes> first;

        void differ(int cause, const std::string &where)
        {
            if (causes[cause]++ == 0)
                first[cause] = where;
        }
        void add(const Tally &o)
        {
            compared += o.compared;
            agreeing += o.agreeing;
            for (std::size_t i = 0; i < Causes; ++i) {
                causes[i] += o.causes[i];
                if (first[i].empty())
                    first[i] = o.first[i];
            }
        }
    };
    Tally<CellCauses> cells;
    Tally<ComposeCauses> sequences;
    // Rules of the zmap that no sequence gives.
    long extra_rules = 0;

    void add(const Agreement &o)
    {
        cells.add(o.cells);
        sequences.add(o.sequences);
        extra_rules += o.extra_rules;
    }
    bool complete() const
    {
        return cells.agreeing == cells.compared && sequences.agreeing == sequences.compared
               && extra_rules == 0;
    }
    // The counts as two Markdown tables; with `firsts`, each cause with its
    // first case.
    std::string table(bool firsts) const;
};

// The NumLock virtual modifier where a key of the layout locks what it
// stands for; 0 where none does. The zmap's keypad records hold what the
// keypad types with it locked.
xkb_mod_mask_t numLockIfLocked(xkb_keymap *keymap);

// `table` may be null (no compose rules expected); `name` goes into the
// first_* descriptions.
Agreement measureAgreement(xkb_keymap *keymap, xkb_compose_table *table,
                           const ZKeyboardMap::Zmap &zmap, const std::string &name);

} // namespace testsupport
