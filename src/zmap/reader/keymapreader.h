// SPDX-License-Identifier: MIT
#pragma once
// Reads keymap source files into the model: the mapping table, the compose
// table and the warning count of a run. Every problem in a source is one
// warning line on the log, counted, and the faulty line, word or operand is
// left out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboardmap.h"
#include "model/mappingtable.h"
#include "numbers/numbers.h"
#include "platform/file.h"
#include "platform/textdecoder.h"
#include "platform/warninglog.h"
#include "reader/columns.h"
#include "reader/consolekeys.h"
#include "reader/tokenizer.h"
#include "symbols/resolver.h"

namespace keyconv {

// A line's number in its file. 64 bits: a stream of empty lines may go on
// past any 32-bit count, and its warnings still name their lines.
using LineNumber = int64_t;

// Deepest include level below a command-line input that is still read.
inline constexpr int MaxIncludeDepth = 64;
// Included files read in one run, all inputs together.
inline constexpr int MaxIncludeFiles = 4096;

// How a reader reads: keyconv's rules by default. A second producer of
// zmaps hands it another vocabulary and number reader, and may have it read
// lines as the console's keymap loader does.
struct ReaderRules {
    // The symbols of keycode lines.
    const SymbolResolver *symbols = &tableResolver();
    // Key codes and keymaps ranges.
    NumberReader number = toDecimal;
    // Lines as the console reads them: "keymaps" lines, the character set
    // and the maps of the keys hold for the whole run, includes too (see
    // ConsoleKeys for what a keycode line does); a symbol that gives no
    // record costs only its own place on the line; compose operands may be
    // symbols and numbers in every form, and "compose as usual" gives the
    // console's Latin-1 table; a missing include is named with the places
    // searched.
    bool console = false;
    // Searched for includes after the usual places, in this order.
    std::vector<std::string> include_dirs;
    // Warnings that lose no character a user could type are left out.
    bool quiet = false;
    // With console rules: a note for each console-only action left out.
    bool verbose = false;
};

class KeymapReader {
public:
    // The reader adds to the three tables it is given, which outlive it.
    KeymapReader(MappingTable &keymap, std::vector<ZKeyboardMap::Composing> &keycompose,
                 int32_t &warning_count, WarningLog log = {}, ReaderRules rules = {});
    KeymapReader(const KeymapReader &) = delete;
    KeymapReader &operator=(const KeymapReader &) = delete;

    // Reads one command-line input, and the files it includes, from its
    // first line to its end; then sorts the mapping table. True when the
    // keys read so far hold at least one record. False also when an include
    // that is there could not be opened (no descriptor or memory left, an
    // I/O error): the map would lack it, so reading stops with an error line
    // on the log that says why.
    bool read(InputFile &f);

    // With console rules: puts the keys of all inputs into the mapping
    // table. With `default_compose`, a run that has dead keys and no compose
    // rule gets the console's Latin-1 compose table, as the console's own
    // table would serve it, unless a source says "no_default_compose". Does
    // nothing with keyconv's rules.
    void finish(bool default_compose);

    // Warnings given that lose a character a user could type.
    int32_t lossCount() const { return m_losses; }
    // With console rules: places left empty because their action is one
    // only the console uses (no warning is given for them).
    int32_t consoleOnlyCount() const { return m_console_only; }

private:
    // State of one file being read; every file, included ones too, has its own.
    struct FileState {
        InputFile &file;
        const std::string &file_name;
        LineNumber lineno = 0;
        ColumnList keymaps;
        TextDecoder codec;
        int depth = 0; // 0 for a command-line input, +1 per include level
    };
    // Whether a warning means that a character a user could type is lost.
    enum class Loss : bool { No, Yes };

    bool readFile(InputFile &f, int depth);
    // One line on the log in the warning format, `kind` in place of "Warning";
    // `detail`, a token of the source, after the message.
    void report(std::string_view kind, const FileState &state, std::string_view message,
                std::string_view detail = {});
    // With console rules: `line`, or when it ends in a lone backslash, the
    // line it makes with the lines that continue it (read from `f`, counted
    // in `last_lineno`), kept in `logical`.
    std::string_view continuedLine(InputFile &f, std::string_view line, std::string &logical,
                                   LineNumber &last_lineno);
    void warn(const FileState &state, std::string_view message, Loss loss = Loss::Yes);
    // The same, with `detail` (a token of the source) after the message.
    void warn(const FileState &state, std::string_view message, std::string_view detail,
              Loss loss = Loss::Yes);
    // The character set in force: the file's own, or with console rules the run's.
    TextDecoder &codec(FileState &state) { return m_rules.console ? m_console_codec : state.codec; }
    bool hasKeys() const { return m_rules.console ? m_console->hasRecords() : !m_keymap.empty(); }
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
    bool storeSymbol(FileState &state, uint16_t keycode, std::string_view symbol, uint8_t set,
                     bool expand_letter);
    // The rest of a keycode line with console rules, from its first symbol.
    void consoleKeycodeLine(FileState &state, uint16_t keycode, bool line_modifiers,
                            uint8_t modifiers, std::string_view symbol, TokenCursor &tokens);
    // Under alt_is_meta a hole leaves the place as it was, as the console's
    // loader leaves it.
    bool keepsPlace(const ConsoleKeys::Value &value) const { return m_alt_is_meta && value.hole; }
    // What a symbol puts into a map with console rules; warns when it gives
    // no record although it means something, or is unknown (`known` false).
    ConsoleKeys::Value consoleValue(FileState &state, std::string_view symbol, bool &known);
    // Compose operands with console rules: keyconv's forms, then symbols.
    bool consoleComposeOperand(FileState &state, std::string_view operand, uint16_t &unicode);
    // "compose as usual ...": the words after "compose", empty where the
    // line has none, and whether more follow.
    void composeAsUsual(FileState &state, const std::string_view (&words)[4], bool extra);
    // Appends the console's compose table for Latin-1, the first time only.
    void appendLatin1Compose();

    MappingTable &m_keymap;
    std::vector<ZKeyboardMap::Composing> &m_keycompose;
    int32_t &m_warning_count;
    WarningLog m_log;
    ReaderRules m_rules;
    int32_t m_losses = 0;
    int32_t m_console_only = 0;
    // With console rules: the keys of the run, and its character set.
    std::optional<ConsoleKeys> m_console;
    TextDecoder m_console_codec;
    // Files on the current include chain, outermost first.
    std::vector<FileId> m_include_chain;
    // Included files read so far in the run; never reset, so that no include
    // tree, however it is nested, costs more than MaxIncludeFiles reads.
    int m_includes_read = 0;
    // The warning line being written.
    std::string m_warning;
    // An include could not be opened: nothing more is read in this run.
    bool m_failed = false;
    // With console rules: a "no_default_compose" line was read.
    bool m_no_default_compose = false;
    // With console rules: a "keyconv_letters" line was read.
    bool m_keyconv_letters = false;
    // With console rules: an "alt_is_meta" line was read. From there on a
    // hole (VoidSymbol, or a map that a line has no symbol for) does not
    // replace what a key has in that map.
    bool m_alt_is_meta = false;
    // The console's Latin-1 compose table is in m_keycompose. A second copy
    // would add no rule a typist reaches (the first rule for two characters
    // wins), and would cost 68 records for each 17-byte line.
    bool m_latin1_compose = false;
};

} // namespace keyconv
