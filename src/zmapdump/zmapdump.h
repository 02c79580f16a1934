// SPDX-License-Identifier: MIT
#pragma once
// zmapdump: shows a zmap keyboard map file to a person, checks one, turns
// one back into the default keymap header source or into keymap source,
// draws it as a keyboard, compares two, answers which key types what, and
// lists the symbol names that keyconv accepts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboardmap.h"
#include "platform/file.h"

namespace zmapdump {

// Exit statuses.
enum Status : int {
    StatusOk = 0,
    StatusUsage = 1,      // bad command line
    StatusUnreadable = 2, // the file cannot be opened or read
    StatusInvalid = 3,     // the file is no valid zmap (or fails --check)
    StatusWriteFailed = 4, // standard output cannot be written
    StatusNotExact = 5,    // --kmap: some records cannot be written as source
};

// --diff has the statuses of diff and cmp instead.
enum DiffStatus : int { DiffSame = 0, DiffDifferent = 1, DiffTrouble = 2 };

// Standard output: written in large pieces to a descriptor of its own,
// remembering whether a write failed because nobody reads any more (a pipe
// whose reader ended, as in `zmapdump big.zmap | head`), which ends a run
// quietly.
class DescriptorOutput : public keyconv::ByteDevice {
public:
    explicit DescriptorOutput(int fd) : m_fd(fd) {}
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput &) = delete;
    DescriptorOutput &operator=(const DescriptorOutput &) = delete;
    bool writeBytes(std::string_view bytes) override;
    std::size_t readBytes(char *, std::size_t) override { return 0; }
    bool flush() override;
    bool readerGone() const { return m_reader_gone; }

private:
    keyconv::FileDescriptor m_fd;
    std::string m_buffer;
    bool m_failed = false;
    bool m_reader_gone = false;
};

// Runs zmapdump. `args` holds the command-line words, the program name first.
// Standard output goes to `out` as it is made (a listing can be long); what
// belongs on standard error is appended to `err`. The file name "-" reads
// `standard_input`. The result is the exit status.
int run(const std::vector<std::string> &args, keyconv::ByteDevice &out, std::string &err,
        int standard_input = 0);
// The same, with standard output collected in `out`.
int run(const std::vector<std::string> &args, std::string &out, std::string &err,
        int standard_input = 0);

// Reads the whole zmap file `name`: StatusOk, or the status with the
// message in `err`.
int loadZmapFile(const std::string &name, ZKeyboardMap::Zmap &zmap, std::string &err);

// printf into a std::string.
std::string formatText(const char *format, ...) __attribute__((format(printf, 1, 2)));

// One thing wrong with a zmap file, at a byte offset into it.
struct Problem {
    uint64_t offset;
    std::string message;
};

// The problems --check finds: the first ones in full, the rest only counted,
// so that a file full of faults costs no more than one with a few.
class ProblemList {
public:
    static constexpr std::size_t Kept = 100;
    // `message()` makes the text; it is called only for a problem kept.
    template <typename Message> void add(uint64_t offset, Message message)
    {
        ++m_total;
        if (m_kept.size() < Kept)
            m_kept.push_back({offset, message()});
    }
    const std::vector<Problem> &kept() const { return m_kept; }
    uint64_t total() const { return m_total; }

private:
    std::vector<Problem> m_kept;
    uint64_t m_total = 0;
};

// Checks of single records, as --check makes them: each field within the
// range that the format allows; a mapping record after `previous` (if any)
// in ascending order of key code and modifier set, never the same pair
// again. `index` counts from 0; offsets are those of the file.
void checkMapping(const ZKeyboardMap::Mapping &m, const ZKeyboardMap::Mapping *previous,
                  std::size_t index, ProblemList &problems);
void checkCompose(const ZKeyboardMap::Composing &c, std::size_t index, uint32_t mapping_count,
                  ProblemList &problems);

// The structure of a whole file held in `bytes`: magic, version, counts
// against the size and the largest mapping table. Empty: loadZmap succeeds
// and the records can be checked.
std::vector<Problem> checkHeader(std::string_view bytes);
// Every record of a loaded zmap; the problems kept.
std::vector<Problem> checkRecords(const ZKeyboardMap::Zmap &zmap);

// What data that is no zmap seems to be, with the command that reads it:
// text (a keymap source) or gzip data. `name` as given on the command line
// ("-" for standard input). Empty when it is neither.
std::string foreignHint(std::string_view leading_bytes, std::string_view name);
// A file name as one word of a shell command, whatever bytes it holds: in
// single quotes, and after "./" where it starts with a dash.
std::string shellWord(std::string_view name);

// --key: the key code in decimal, 0 to 65535 (a broken file may hold any).
std::optional<uint16_t> parseKeycode(std::string_view text);
// What key code `keycode` does: its mapping records, one per modifier set.
std::string describeKey(std::string_view file_name,
                        const std::vector<ZKeyboardMap::Mapping> &keymap, uint16_t keycode);

// --char: one character as UTF-8 text, or U+ and one to four hexadecimal
// digits. nullopt, with the reason in `why`, for anything else and for
// characters that a 16-bit record cannot hold.
std::optional<uint16_t> parseCharacter(std::string_view text, std::string &why);

// How a character is typed: by the mapping records that give it, and by
// the compose rules whose result it is, with the keys that type their two
// characters. Compose records are handed over one by one as they are read;
// the first KeptRules that give the character (repeats left out) are kept,
// the rest counted.
class CharacterQuery {
public:
    static constexpr std::size_t KeptRules = 100;
    explicit CharacterQuery(uint16_t character) : m_character(character) {}
    void compose(const ZKeyboardMap::Composing &c);
    // The short answer first: a line per key, and per compose rule the keys
    // to press; with `verbose`, every record and every key of each rule after it.
    std::string answer(std::string_view file_name,
                       const std::vector<ZKeyboardMap::Mapping> &keymap, bool verbose = false) const;

private:
    uint16_t m_character;
    std::vector<ZKeyboardMap::Composing> m_rules;
    uint64_t m_more = 0;
};

// --symbols: every symbol name that keyconv accepts, with its Zv key code,
// character and meaning, then the forms that take a value.
std::string symbolListing();

// Whether two mapping records give the same: character, key code, flags and
// special value (their key code and modifier set aside).
inline bool sameValues(const ZKeyboardMap::Mapping &a, const ZKeyboardMap::Mapping &b)
{
    return a.unicode == b.unicode && a.zvcode == b.zvcode && a.flags == b.flags
           && a.special == b.special;
}

// The Zv key code of the Compose key, from the symbol table.
uint32_t composeKeyCode();

// The readable listing of a zmap: one line per mapping record, grouped by
// key code, then one line per compose rule.
std::string describe(const ZKeyboardMap::Zmap &zmap, std::string_view file_name);
// Its parts: the counts and the mapping records (and the title of the
// compose rules when there are any), then a line per compose rule.
std::string describeMappings(std::string_view file_name,
                             const std::vector<ZKeyboardMap::Mapping> &keymap,
                             uint32_t compose_count);
std::string composeListLine(const ZKeyboardMap::Composing &c);
// The counts and the mapping records of the listing, written to `out` a
// piece at a time; false when `out` refused a piece.
bool writeListing(keyconv::ByteDevice &out, std::string_view file_name,
                  const std::vector<ZKeyboardMap::Mapping> &keymap, uint32_t compose_count);

// Pieces of the listing, for tests and for the listing itself.
std::string modifierWords(uint32_t modifiers);  // "shift+altgr", "plain"
std::string characterText(uint16_t unicode);    // "a", "U+001B", "none"
std::string characterName(uint16_t unicode);    // "'a' (U+0061)", "U+001B"
std::string encodeUtf8(uint16_t unicode);       // the UTF-8 bytes of one UTF-16 unit
bool isVisibleCharacter(uint16_t unicode);      // shown as a glyph, not as U+XXXX
std::string symbolNamesOf(uint32_t key);        // "BackSpace/Delete"; "" for none
std::string zvcodeText(uint32_t zvcode);        // "0x0d000003 BackSpace/Delete (control+alt)"
std::string flagsText(uint8_t flags, uint16_t special); // "modifier shiftl", "system console 3"

// Widths of the padded listing columns: the usual ones, widened to fit the
// widest modifier words and Zv key code text among the rows shown.
struct Columns {
    std::size_t modifiers = 20;
    std::size_t zvcode = 36;
    void fit(const ZKeyboardMap::Mapping &m);
};
Columns columnsFor(const std::vector<ZKeyboardMap::Mapping> &keymap);
std::string mappingTitle(const Columns &columns);
std::string mappingLine(const ZKeyboardMap::Mapping &m, const Columns &columns = {});
std::string composeLine(const ZKeyboardMap::Composing &c); // "` + a -> à"

} // namespace zmapdump
