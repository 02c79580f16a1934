// SPDX-License-Identifier: MIT
#pragma once
// Key-event scripts typed through a zmap (the model of zmap(5), "HOW A
// HANDLER TYPES", as src/zmap/typing simulates it) and through libxkbcommon
// (an xkb_state fed the same evdev codes, xkb_state_key_get_utf8 per press,
// and an xkb_compose_state on the same Compose table, fed each press's
// keysym as libxkbcommon's own tools feed it). Used by the registry test
// (a subset of the pairs, in CI) and by bench/typing_comparison (every
// pair, the table of bench/RESULTS.md).
//
// The scripts of one layout:
//  (a) every key in each of the 16 sets of Shift, AltGr, Control and Alt,
//      the set's keys held (pressed in that order, released in reverse),
//      where either side types something or starts an accent or sequence;
//  (b) every key of (a) in the plain and the Shift set with Caps Lock on;
//  (c) every dead key of (a) followed by every character of (a);
//  (d) the Compose key followed by each two characters of (a) that
//      libxkbcommon's table starts a sequence with;
//  (e) seeded random presses and releases of the keys of (a), the modifier
//      keys and Caps Lock, every key released at the end.
// The modifier keys are the keys that set Shift, LevelThree, Control and
// Alt in libxkbcommon (the usual ones first); a set whose modifier has no
// key is left out. Control characters (below U+0020, U+007F to U+009F) are
// not text on either side.
//
// A script types the same when both sides give the same text. Every other
// script is classified at its first event whose text differs; a cause is
// unavoidable when no zmap can type what libxkbcommon types under the
// model (zmap(5) names these), the rest avoidable.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include "keyboardmap.h"
#include "conversion.h"
#include "xkbdata.h"

namespace testsupport {

struct TypingComparison {
    enum Part { SingleKeys, CapsLock, DeadKeys, ComposeKey, Random, Parts };
    enum Cause {
        // Unavoidable under the model.
        AboveBmp,          // libxkbcommon types a character above U+FFFF
        SeveralCharacters, // one press types several characters
        UnmatchedDeadKey,  // libxkbcommon drops a dead key and the key after it that no rule joins
        UnmatchedCompose,  // libxkbcommon ends a sequence that the zmap still reads
        LongerSequence,    // libxkbcommon's sequence goes on beyond two keys
        DeadBeatsCompose,  // a dead key's rule for the same two characters as a Compose sequence
        NumLock,           // the keypad with Num Lock on
        SharedModifier,    // two keys for one modifier, one released
        CapsRule,          // Caps Lock gives what neither Shift state of the key gives
        ControlText,       // Control held: libxkbcommon types a character, the zmap a shortcut
        // Avoidable.
        CapsFlag,          // Caps Lock acts on one side only, the other Shift state's character
        ModifierState,     // the two sides hold other modifiers
        NoRecord,          // no record with text where libxkbcommon types
        Extra,             // text where libxkbcommon types none
        ComposeResult,     // a dead-key or Compose sequence with another result
        OtherCharacter,    // another character
        Causes
    };
    static constexpr int FirstAvoidable = CapsFlag;
    static constexpr const char *part_names[Parts] = {
        "(a) one key in the 16 modifier sets",
        "(b) Caps Lock, plain and Shift",
        "(c) dead key, then a character",
        "(d) Compose, then two characters",
        "(e) random presses and releases",
    };
    static constexpr const char *cause_names[Causes] = {
        "a character above U+FFFF",
        "several characters for one press",
        "a dead key and a key no rule joins: libxkbcommon types neither",
        "a Compose sequence that libxkbcommon has already ended",
        "a sequence of more than two keys",
        "a dead key's rule for the two characters of a Compose sequence",
        "the keypad with Num Lock on",
        "two keys for one modifier, one released",
        "a Caps Lock rule the letter flag cannot say",
        "Control held: a shortcut types no text",
        "Caps Lock on one side only (the letter flag)",
        "other modifiers held",
        "no record typing it",
        "a character where libxkbcommon types none",
        "another result of a sequence",
        "another character",
    };

    struct Tally {
        long scripts = 0;
        long same = 0;
        std::array<long, Causes> causes{};
        std::array<std::string, Causes> first;

        long unavoidable() const;
        long avoidable() const { return scripts - same - unavoidable(); }
        void differ(int cause, const std::string &where);
        void add(const Tally &o);
    };
    std::array<Tally, Parts> parts;

    Tally total() const;
    void add(const TypingComparison &o);
    // Share of scripts that type the same or differ for an unavoidable
    // cause, in percent.
    double acceptable() const;
    // The counts as Markdown tables: per part, and by cause (with the first
    // case of each where `firsts`).
    std::string table(bool firsts) const;
};

// `table` may be null (no Compose table); `name` goes into the first cases;
// `seed` chooses the random scripts.
// With `differences`, each differing script is added to it with its cause.
TypingComparison compareTyping(xkb_keymap *keymap, xkb_compose_table *table,
                               const ZKeyboardMap::Zmap &zmap, const std::string &name,
                               uint32_t seed, std::vector<std::string> *differences = nullptr);

// A seed of the random scripts from the pair's name, the same on every
// machine.
uint32_t seedOf(const std::string &name);

// Registry pairs converted in this process by xkb2zmap's own conversion,
// with the Compose file of `locale` that a run without --compose reads, and
// compared against libxkbcommon with the same table.
class PairComparer {
public:
    explicit PairComparer(const std::string &locale = "C.UTF-8");
    // False when the XKB data or the Compose file cannot be read.
    bool ready() const { return m_context && m_table && m_compose; }
    const std::string &composeFile() const { return m_file; }

    // The zmap of a pair as xkb2zmap writes it; nullopt, with `why`, when
    // the pair does not convert.
    std::optional<ZKeyboardMap::Zmap> convert(const std::string &layout, const std::string &variant,
                                              std::string &why);
    // A zmap against the pair in libxkbcommon; nullopt, with `why`, when
    // the pair does not compile.
    std::optional<TypingComparison> compareWith(const std::string &layout, const std::string &variant,
                                                const ZKeyboardMap::Zmap &zmap, std::string &why,
                                                std::vector<std::string> *differences = nullptr);
    // Both.
    std::optional<TypingComparison> compare(const std::string &layout, const std::string &variant,
                                            std::string &why,
                                            std::vector<std::string> *differences = nullptr);

private:
    xkb2zmap::LibraryLog m_log;
    xkb2zmap::ContextPtr m_context;
    std::string m_file;
    std::optional<xkb2zmap::ComposeInput> m_compose;
    xkb2zmap::ComposeTablePtr m_table;
};

} // namespace testsupport
