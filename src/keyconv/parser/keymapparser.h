#pragma once
// The converter's one class: it owns the keymap model of a run (mapping table,
// compose table, warning count), reads keymap sources into it and writes it
// out in either output form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboardmap.h"
#include "model/format.h"
#include "platform/file.h"
#include "platform/textdecoder.h"
#include "platform/warninglog.h"

namespace keyconv {

class KeymapParser {
public:
    KeymapParser();
    ~KeymapParser();
    KeymapParser(const KeymapParser &) = delete;
    KeymapParser &operator=(const KeymapParser &) = delete;

    bool parseKmap(InputFile &f);
    bool generateZmap(OutputFile &f);
    bool generateHeader(OutputFile &f);
    int32_t parseWarningCount() const;

private:
    bool parseSymbol(const std::string &str, uint16_t &unicode, uint32_t &zvcode, uint8_t &flags,
                     uint16_t &special);
    bool parseCompose(const std::string &str, TextDecoder &codec, uint16_t &unicode);
    bool parseModifier(const std::string &str, uint8_t &modifier);
    void updateMapping(uint16_t keycode, uint8_t modifiers, uint16_t unicode, uint32_t zvcode,
                       uint8_t flags, uint16_t special);
    static uint32_t toZvModifiers(uint8_t modifiers);
    static std::vector<std::string> tokenize(const std::string &line);

    // State of one file being read; every parseKmap call has its own.
    struct ReadState {
        const std::string &file_name;
        int32_t lineno = 0;
        std::vector<int32_t> keymaps;
        TextDecoder codec;
        int depth = 0; // 0 for a command-line input, +1 per include level
    };

    bool readFile(InputFile &f, int depth);
    void warn(const ReadState &state, std::string_view message);
    void parseKeymapsLine(ReadState &state, const std::vector<std::string> &tokens);
    void parseIncludeLine(ReadState &state, const std::vector<std::string> &tokens);
    void parseCharsetLine(ReadState &state, const std::vector<std::string> &tokens);
    void parseComposeLine(ReadState &state, const std::vector<std::string> &tokens);
    void parseKeycodeLine(ReadState &state, const std::vector<std::string> &tokens,
                          std::size_t kcpos);
    void sortKeymap();

    std::vector<ZKeyboardMap::Mapping> m_keymap;
    std::vector<ZKeyboardMap::Composing> m_keycompose;
    int32_t m_warning_count = 0;

    // Where each (key code, modifier set) stands in m_keymap, plus one, so
    // that insert-or-replace does not scan the table. Rebuilt after sorting.
    std::vector<uint32_t> m_index;
    // Files on the current include chain, outermost first.
    std::vector<FileId> m_include_chain;
    WarningLog m_log;

    friend class KeymapParserTestAccess;
};

// Deepest include level below a command-line input that is still read.
inline constexpr int MaxIncludeDepth = 64;

// Decimal conversion of keymap numbers: optional ASCII white space around an
// optional sign and decimal digits, in the signed 32-bit range; anything
// else is 0.
int32_t toDecimal(std::string_view text);

// The number in `text`: optional ASCII white space around a "+" (or a "-"
// when `allow_minus`) and decimal digits. nullopt for anything else, or when
// the magnitude exceeds `max_magnitude`.
std::optional<int64_t> parseDecimal(std::string_view text, bool allow_minus, uint64_t max_magnitude);

} // namespace keyconv
