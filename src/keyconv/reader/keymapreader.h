// SPDX-License-Identifier: MIT
#pragma once
// Reads keymap source files into the model: the mapping table, the compose
// table and the warning count of a run. Every problem in a source is one
// warning line on the log, counted, and the faulty line, word or operand is
// left out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keyboardmap.h"
#include "model/mappingtable.h"
#include "platform/file.h"
#include "platform/textdecoder.h"
#include "platform/warninglog.h"
#include "reader/columns.h"
#include "reader/tokenizer.h"

namespace keyconv {

// Deepest include level below a command-line input that is still read.
inline constexpr int MaxIncludeDepth = 64;
// Included files read in one run, all inputs together.
inline constexpr int MaxIncludeFiles = 4096;

class KeymapReader {
public:
    // The reader adds to the three tables it is given, which outlive it.
    KeymapReader(MappingTable &keymap, std::vector<ZKeyboardMap::Composing> &keycompose,
                 int32_t &warning_count, WarningLog log = {});
    KeymapReader(const KeymapReader &) = delete;
    KeymapReader &operator=(const KeymapReader &) = delete;

    // Reads one command-line input, and the files it includes, from its
    // first line to its end; then sorts the mapping table. True when the
    // mapping table holds at least one record. False also when an include
    // that is there could not be opened (no descriptor or memory left, an
    // I/O error): the map would lack it, so reading stops with an error line
    // on the log that says why.
    bool read(InputFile &f);

private:
    // State of one file being read; every file, included ones too, has its own.
    struct FileState {
        InputFile &file;
        const std::string &file_name;
        int32_t lineno = 0;
        ColumnList keymaps;
        TextDecoder codec;
        int depth = 0; // 0 for a command-line input, +1 per include level
    };

    bool readFile(InputFile &f, int depth);
    void warn(const FileState &state, std::string_view message);
    // One line on the log in the warning format, `kind` in place of "Warning".
    void report(std::string_view kind, const FileState &state, std::string_view message);
    // Each line handler gets the tokens after the first one.
    void keymapsLine(FileState &state, TokenCursor &tokens);
    void includeLine(FileState &state, TokenCursor &tokens);
    // Ends the run's reading: the include `candidate` is there but did not
    // open, for the reason `error` (an errno value).
    void failedInclude(const FileState &state, const std::string &candidate, int error);
    void charsetLine(FileState &state, TokenCursor &tokens);
    void composeLine(FileState &state, TokenCursor &tokens);
    // Gets the first token too: the line may turn out to be no keycode line.
    void keycodeLine(FileState &state, std::string_view first, TokenCursor &tokens);
    // Resolves `symbol` and stores it for `keycode` in modifier set `set`,
    // or, with `expand_letter` and a letter, in the sixteen sets of the
    // letter expansion. False, with the warning given, when it does not resolve.
    bool storeSymbol(const FileState &state, uint16_t keycode, std::string_view symbol, uint8_t set,
                     bool expand_letter);

    MappingTable &m_keymap;
    std::vector<ZKeyboardMap::Composing> &m_keycompose;
    int32_t &m_warning_count;
    WarningLog m_log;
    // Files on the current include chain, outermost first.
    std::vector<FileId> m_include_chain;
    // Included files read so far in the run; never reset, so that no include
    // tree, however it is nested, costs more than MaxIncludeFiles reads.
    int m_includes_read = 0;
    // The warning line being written.
    std::string m_warning;
    // An include could not be opened: nothing more is read in this run.
    bool m_failed = false;
};

} // namespace keyconv
