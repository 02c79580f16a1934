// SPDX-License-Identifier: MIT
// "keycode N = S0 S1 ..." lines, optionally led by modifier words.
#include <cstdio>
#include <string>

#include "model/format.h"
#include "numbers/numbers.h"
#include "reader/keymapreader.h"
#include "reader/letters.h"
#include "symbols/resolver.h"

namespace keyconv {

using namespace format;

namespace {

// With console rules, a line that is no keycode line, and none of the
// directives, is a mistake (loadkeys refuses the file); keyconv ignores it.
constexpr std::string_view NoKeycodeLine = "line is neither a directive nor a keycode line";

} // namespace

void KeymapReader::keycodeLine(FileState &state, std::string_view token, TokenCursor &tokens)
{
    // A string definition: no key, and nothing a zmap holds.
    const bool string_line = token == "string";
    const auto notKeycodeLine = [&] {
        if (m_rules.console && !string_line)
            warn(state, NoKeycodeLine);
    };
    // The words before "keycode" are looked up as they come; whether they
    // count is known only once the line turns out to be a keycode line.
    bool line_modifiers = false;
    uint8_t modifiers = 0;
    uint64_t unknown_modifiers = 0;
    while (token != "keycode") {
        line_modifiers = true;
        if (const std::optional<uint8_t> mod = modifierBits(token))
            modifiers |= *mod;
        else
            ++unknown_modifiers;
        if (!tokens.next(token)) {
            notKeycodeLine(); // no "keycode"
            return;
        }
    }
    // "keycode", the key number, "=" and at least one symbol; anything else
    // is no keycode line: ignored without a warning by keyconv.
    std::string_view number, equals, symbol;
    const bool head = tokens.next(number) && tokens.next(equals) && equals == "=";
    const bool has_symbol = head && tokens.next(symbol);
    // With console rules "keycode N =" alone is a keycode line too: it drops
    // whatever its key had.
    const bool dropping = head && !has_symbol && m_rules.console && !line_modifiers;
    if (!has_symbol && !dropping) {
        notKeycodeLine();
        return;
    }

    const int32_t code = m_rules.number(number);
    // Key 0, which no zmap holds, had nothing to drop.
    if (dropping && code == 0)
        return;
    if (code < MinKeycode || code > MaxKeycode) {
        warn(state, "keycode out of range [0..0x2ff]");
        return;
    }
    const auto keycode = static_cast<uint16_t>(code);
    for (uint64_t i = 0; i < unknown_modifiers; ++i)
        warn(state, "unknown modifier prefix for keycode");

    if (dropping) {
        m_console->drop(keycode);
        return;
    }
    if (m_rules.console) {
        consoleKeycodeLine(state, keycode, line_modifiers, modifiers, symbol, tokens);
        return;
    }
    std::string_view next_symbol;
    const bool several = tokens.next(next_symbol);
    if (!several) {
        // A lone symbol never depends on the columns: it goes to the set of
        // the line's modifier words, or to set 0 (all sixteen for a letter).
        storeSymbol(state, keycode, symbol, modifiers, !line_modifiers);
        return;
    }
    if (line_modifiers) {
        warn(state, "line has modifiers, but more than one keycode");
        return;
    }
    // One symbol per column, in turn; no token is empty, so an empty view
    // means that the line has no more.
    ColumnList::Cursor columns(state.keymaps);
    while (!symbol.empty()) {
        const int column = columns.next();
        // Columns run out before the symbols do: the surplus is dropped.
        if (column < 0) {
            warn(state, "keycode line has more symbols than active keymaps");
            return;
        }
        // Column 256 narrows to set 0.
        if (!storeSymbol(state, keycode, symbol, static_cast<uint8_t>(column & 0xff), false))
            return;
        symbol = next_symbol;
        if (!tokens.next(next_symbol))
            next_symbol = {};
    }
}

bool KeymapReader::storeSymbol(FileState &state, uint16_t keycode, std::string_view symbol,
                               uint8_t set, bool expand_letter)
{
    const ResolvedSymbol resolved = m_rules.symbols->resolve(symbol, state.codec);
    if (!resolved.resolved) {
        warn(state, "symbol could not be parsed: ", symbol);
        return false;
    }
    const auto &[ok, unicode, zvcode, flags, special, problem, character] = resolved;
    // A symbol that does nothing leaves its column as it was.
    if (zvcode == NoKey && unicode == NoCharacter)
        return true;
    if (!expand_letter || !isAsciiLetter(unicode)) {
        m_keymap.update({keycode, unicode, zvcode, set, flags, special});
        return true;
    }
    for (unsigned expanded = 0; expanded < 16; ++expanded) {
        const LetterRow row = letterRow(unicode, zvcode, expanded);
        m_keymap.update({keycode, row.unicode, row.zvcode, static_cast<uint8_t>(expanded), flags, 0});
    }
    return true;
}

void KeymapReader::consoleKeycodeLine(FileState &state, uint16_t keycode, bool line_modifiers,
                                      uint8_t modifiers, std::string_view symbol,
                                      TokenCursor &tokens)
{
    std::string_view next_symbol;
    const bool several = tokens.next(next_symbol);
    bool known = true;
    if (!several) {
        const ConsoleKeys::Value value = consoleValue(state, symbol, known);
        if (!known)
            return;
        if (!line_modifiers && m_keyconv_letters && !value.empty && isAsciiLetter(value.unicode)) {
            // keyconv's letter line: the sixteen maps of Shift, AltGr,
            // Control and Alt, each with the symbol's flags.
            for (unsigned row = 0; row < 16; ++row) {
                const LetterRow r = letterRow(value.unicode, value.zvcode, row);
                m_console->set(keycode, static_cast<uint8_t>(row),
                               ConsoleKeys::Value{false, r.unicode, r.zvcode, value.flags, 0});
            }
            return;
        }
        if (line_modifiers && keepsPlace(value))
            m_console->use(modifiers);
        else if (line_modifiers)
            m_console->set(keycode, modifiers, value);
        else
            m_console->setAlone(keycode, value);
        return;
    }
    if (line_modifiers) {
        warn(state, "line has modifiers, but more than one keycode");
        return;
    }
    // One symbol per map in use, in turn. After a keymaps line, the maps
    // that the line has no symbol for are left empty.
    const std::vector<uint8_t> &columns = m_console->columns();
    std::size_t i = 0;
    for (; !symbol.empty(); ++i) {
        if (i == columns.size()) {
            warn(state, "keycode line has more symbols than active keymaps");
            return;
        }
        const ConsoleKeys::Value value = consoleValue(state, symbol, known);
        if (known && !keepsPlace(value))
            m_console->set(keycode, columns[i], value);
        else
            m_console->use(columns[i]);
        symbol = next_symbol;
        if (!tokens.next(next_symbol))
            next_symbol = {};
    }
    if (m_console->mapsNamed() && !m_alt_is_meta) {
        for (; i < columns.size(); ++i)
            m_console->set(keycode, columns[i], ConsoleKeys::Value{});
    }
}

ConsoleKeys::Value KeymapReader::consoleValue(FileState &state, std::string_view symbol, bool &known)
{
    const ResolvedSymbol r = m_rules.symbols->resolve(symbol, codec(state));
    known = true;
    if (r.resolved) {
        // VoidSymbol and its kind leave the place empty.
        if (r.zvcode == NoKey && r.unicode == NoCharacter)
            return ConsoleKeys::Value{.hole = true};
        return {false, r.unicode, r.zvcode, r.flags, r.special};
    }
    switch (r.problem) {
    case SymbolProblem::ConsoleOnly:
        // What only the console does: the place stays empty and nothing a
        // handler could use is lost. Counted for one line at the end.
        if (m_console_only < INT32_MAX)
            ++m_console_only;
        if (m_rules.verbose)
            report("Note", state, std::string("console-only action left out: ").append(symbol));
        return {};
    case SymbolProblem::NoZvKey:
        // An action a handler could have used, which the zmap cannot say.
        warn(state, std::string("symbol has no Zv key: ").append(symbol));
        return {};
    case SymbolProblem::DeadKeyWithoutZvKey:
        warn(state, std::string("dead key has no Zv key: ").append(symbol));
        return {};
    case SymbolProblem::AboveBmp: {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(r.character));
        warn(state, std::string("symbol types ") + code + ", above U+FFFF: " + std::string(symbol));
        return {};
    }
    case SymbolProblem::None:
        break;
    }
    known = false;
    warn(state, "symbol could not be parsed: ", symbol);
    return {};
}

} // namespace keyconv
