#pragma once
// zmapdump: shows a zmap keyboard map file to a person, checks one, or turns
// one back into the default keymap header source.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboardmap.h"

namespace zmapdump {

// Exit statuses.
enum Status : int {
    StatusOk = 0,
    StatusUsage = 1,      // bad command line
    StatusUnreadable = 2, // the file cannot be opened or read
    StatusInvalid = 3,    // the file is no valid zmap (or fails --check)
    StatusWriteFailed = 4 // standard output cannot be written
};

// Record values that mean "nothing".
inline constexpr uint16_t NoCharacter = 0xffff;
inline constexpr uint32_t NoKey = 0x01ffffff;

// Runs zmapdump. `args` holds the command-line words, the program name first.
// What belongs on standard output and standard error is appended to `out`
// and `err`; the result is the exit status.
int run(const std::vector<std::string> &args, std::string &out, std::string &err);

// One thing wrong with a zmap file, at a byte offset into it.
struct Problem {
    uint64_t offset;
    std::string message;
};

// Checks the 16-byte header against the file's bytes: magic, version, and
// that the two counts account for exactly its size. `bytes` may stop one
// byte after the size that the header announces (that shows the file is
// longer). Empty result: the header is sound and loadZmap will succeed.
std::vector<Problem> checkHeader(std::string_view bytes);

// The file size that a header (the first 16 of `bytes`) announces, if it has
// the zmap magic and version.
std::optional<uint64_t> announcedSize(std::string_view bytes);

// Checks the records of a zmap whose header was sound: each field within the
// range that the format allows, mapping records in ascending order of key
// code and modifier set, no pair of them twice.
std::vector<Problem> checkRecords(const ZKeyboardMap::Zmap &zmap);

// The readable listing of a zmap: one line per mapping record, grouped by
// key code, then one line per compose rule.
std::string describe(const ZKeyboardMap::Zmap &zmap, std::string_view file_name);

// Pieces of the listing, for tests and for the listing itself.
std::string modifierWords(uint32_t modifiers);  // "shift+altgr", "plain"
std::string characterText(uint16_t unicode);    // "a", "U+001B", "none"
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
