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
    // mapping table holds at least one record.
    bool read(InputFile &f);

private:
    // State of one file being read; every file, included ones too, has its own.
    struct FileState {
        InputFile &file;
        const std::string &file_name;
        int32_t lineno = 0;
        std::vector<int32_t> keymaps;
        TextDecoder codec;
        int depth = 0; // 0 for a command-line input, +1 per include level
    };
    using Tokens = std::vector<std::string>;

    bool readFile(InputFile &f, int depth);
    void warn(const FileState &state, std::string_view message);
    void keymapsLine(FileState &state, const Tokens &tokens);
    void includeLine(FileState &state, const Tokens &tokens);
    void charsetLine(FileState &state, const Tokens &tokens);
    void composeLine(FileState &state, const Tokens &tokens);
    void keycodeLine(FileState &state, const Tokens &tokens, std::size_t kcpos);

    MappingTable &m_keymap;
    std::vector<ZKeyboardMap::Composing> &m_keycompose;
    int32_t &m_warning_count;
    WarningLog m_log;
    // Files on the current include chain, outermost first.
    std::vector<FileId> m_include_chain;
    // Included files read so far in the run; never reset, so that no include
    // tree, however it is nested, costs more than MaxIncludeFiles reads.
    int m_includes_read = 0;
};

} // namespace keyconv
