// SPDX-License-Identifier: MIT
#pragma once
// --kmap: a zmap written back as keymap source that kmap2zmap turns into
// the same bytes, and keyconv too wherever keyconv's language can say the
// whole map. Every symbol is checked by keyconv's own resolver before it is
// written, and every compose operand by keyconv's own decoding; a record
// that keyconv's language cannot say is written in kmap2zmap's Zv(...)
// form, a compose rule in U+XXXX operands, and counted by cause. Only a
// record that no valid zmap holds is written as a comment.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboardmap.h"
#include "model/format.h"
#include "platform/textdecoder.h"

namespace zmapdump {

// Why a record cannot be written as source.
enum class Loss {
    KeycodeRange,      // key code outside 1..767
    Nothing,           // neither a character nor a key
    MetaBit,           // the Meta bit of a key code
    UnnamedKey,        // a Zv key code that no symbol has
    UnnamedDeadKey,    // a dead key that no symbol has
    KeypadBit,         // the keypad bit on a key that no keypad symbol has
    CharacterPrefix,   // a character only U+XXXX gives, with modifier bits
    Latin1WithoutCode, // a Latin-1 character without its own key code
    OtherCharacter,    // a character other than the one the key's names give
    FlagsDiffer,       // flags or special value no symbol gives with the key
    Repeated,          // a key code and modifier set given again
    OutOfOrder,        // records not in the order keyconv writes them
    ComposeCharacter,  // a compose character no single byte of a character set gives
    ComposeCharset,    // compose characters no single-byte character set holds together
    NoKeys,            // a map without mapping records
    InvalidRecord,     // a record with a value no valid zmap holds
    InvalidRule,       // a compose rule with the value for no character
};
inline constexpr std::size_t LossKinds = static_cast<std::size_t>(Loss::InvalidRule) + 1;
std::string_view lossText(Loss loss);

// The symbol that keyconv resolves into exactly this record's character,
// key code, flags and special value (the key code and modifier set play no
// part), or why there is none.
struct Spelling {
    std::string symbol; // empty when there is none
    Loss loss = Loss::Nothing;
};
Spelling spellRecord(const ZKeyboardMap::Mapping &m);

// kmap2zmap's form of a record's values, for what no name gives:
// Zv(KEY,U+XXXX), with the flags and the special value after them where
// they are not 0 ("Zv(0x21000010,U+FFFF)" is the keypad's Home).
std::string zvForm(const ZKeyboardMap::Mapping &m);

// Compose lines, written one rule at a time in the order given. A rule whose
// characters Latin-1 does not hold gets a charset line before it naming a
// single-byte character set that holds all three; the set stays until
// another is needed.
class ComposeSource {
public:
    ComposeSource();
    ~ComposeSource();
    ComposeSource(const ComposeSource &) = delete;
    ComposeSource &operator=(const ComposeSource &) = delete;
    // The lines for `c`: a charset line if needed, then the compose line.
    // Where no single-byte character set holds the rule, its operands are
    // U+XXXX, which only kmap2zmap reads, and `loss` is set to why; a rule
    // no valid zmap holds is a comment, with `lost` set.
    std::string lines(const ZKeyboardMap::Composing &c, std::optional<Loss> &loss, bool &lost);

    // A single-byte character set: the byte of each character it has.
    struct Charset;

private:
    const Charset *m_current = nullptr; // null: Latin-1, every file's start
    // Reads each line as keyconv will, to make sure of what it gives.
    keyconv::TextDecoder m_check;
};

// The whole source of one zmap: its mapping records are given at once, its
// compose rules one at a time after them.
class KmapSource {
public:
    KmapSource(std::string_view file_name, const std::vector<ZKeyboardMap::Mapping> &keymap,
               uint32_t compose_count);
    // The comments at the top, the keymaps line and the keys. `first_rules`
    // are the first compose rules of the zmap, all of them when `all_rules`;
    // the header says whether keyconv reads the source too.
    std::string keys(const std::vector<ZKeyboardMap::Composing> &first_rules, bool all_rules);
    // The lines of the next compose rule (the first one comes after a title).
    std::string compose(const ZKeyboardMap::Composing &c);

    // kmap2zmap makes the same zmap of the source.
    bool exact() const { return m_total_lost == 0; }
    // A line per cause of loss with its count, for standard error; empty when
    // the round trip is exact.
    std::string report(std::string_view shown) const;

private:
    struct SourceLine;
    void lose(Loss loss, uint64_t count = 1);
    void extend(Loss loss);
    // The records in the order keyconv writes them, each key code and
    // modifier set once (the last given); what that drops is counted.
    std::vector<ZKeyboardMap::Mapping> orderedRecords();
    // The lines of one key's `count` records, in ascending modifier sets,
    // with the comments for the records that cannot be written.
    void keyLines(const ZKeyboardMap::Mapping *key, std::size_t count,
                  const std::array<std::size_t, keyconv::format::ModifierSets> &column,
                  std::vector<SourceLine> &lines);

    std::string m_file_name;
    const std::vector<ZKeyboardMap::Mapping> &m_keymap;
    uint32_t m_compose_count;
    bool m_compose_started = false;
    ComposeSource m_compose;
    std::array<uint64_t, LossKinds> m_lost{};
    uint64_t m_total_lost = 0;
    // What only kmap2zmap's forms say, by the cause keyconv cannot.
    std::array<uint64_t, LossKinds> m_extended{};
    uint64_t m_total_extended = 0;
    // Compose rules written, and how many of the first the header knew of.
    uint64_t m_composed = 0;
    uint64_t m_rehearsed = 0;
    // A compose rule after those needed kmap2zmap's forms.
    bool m_late_extension = false;
    // The keymap uses maps above 15, which a letter line does not fill in
    // keyconv; a letter line is read keyconv's way ("keyconv_letters").
    bool m_high_columns = false;
    bool m_keyconv_letters = false;
    // A compose rule the header knew of is a comment.
    bool m_header_lost = false;
};

} // namespace zmapdump
