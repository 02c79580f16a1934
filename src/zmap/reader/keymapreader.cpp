// SPDX-License-Identifier: MIT
// The line loop of a keymap source file, the keymaps and include directives,
// and the warning format shared by the whole reader.
#include "reader/keymapreader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "numbers/numbers.h"
#include "platform/standarderror.h"
#include "reader/tokenizer.h"

namespace keyconv {

namespace {

// What a candidate of the include search may be instead of an include:
// nothing, or no file to read (a directory, a device, a socket, a link that
// leads nowhere), or a file the user may not read. The search goes on past
// it. Any other failure (no descriptor or memory left, an I/O error) is no
// answer about the candidate.
bool isNoInclude(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
    case ENODEV:
    case ENXIO:
    case EACCES:
    case EPERM:
        return true;
    default:
        return false;
    }
}

} // namespace

KeymapReader::KeymapReader(MappingTable &keymap, std::vector<ZKeyboardMap::Composing> &keycompose,
                           int32_t &warning_count, WarningLog log, ReaderRules rules)
    : m_keymap(keymap), m_keycompose(keycompose), m_warning_count(warning_count),
      m_log(std::move(log)), m_rules(std::move(rules))
{
    if (m_rules.console)
        m_console.emplace();
}

bool KeymapReader::read(InputFile &f)
{
    m_include_chain.clear();
    if (auto id = f.identity())
        m_include_chain.push_back(*id);
    const bool result = readFile(f, 0);
    m_include_chain.clear();
    return result && !m_failed;
}

void KeymapReader::warn(const FileState &state, std::string_view message, Loss loss)
{
    warn(state, message, {}, loss);
}

void KeymapReader::warn(const FileState &state, std::string_view message, std::string_view detail,
                        Loss loss)
{
    if (loss == Loss::Yes) {
        if (m_losses < INT32_MAX)
            ++m_losses;
    } else if (m_rules.quiet) {
        return;
    }
    report("Warning", state, message, detail);
    if (m_warning_count < INT32_MAX)
        ++m_warning_count;
}

void KeymapReader::report(std::string_view kind, const FileState &state, std::string_view message,
                          std::string_view detail)
{
    // One buffer for all warnings of the run.
    std::string &line = m_warning;
    line.assign(kind);
    line += ": keymap file '";
    line += upToNul(state.file_name);
    line += "', line ";
    char number[24];
    const auto [end, ec] = std::to_chars(number, number + sizeof number, state.lineno);
    line.append(number, end);
    line += ": ";
    // A message and its detail are one text, which ends at a NUL byte.
    const std::string_view text = upToNul(message);
    line += text;
    if (text.size() == message.size())
        line += upToNul(detail);
    m_log.write(line);
}

bool KeymapReader::readFile(InputFile &f, int depth)
{
    FileState state{f, f.fileName(), 0, ColumnList(), TextDecoder(), depth};
    TokenCursor tokens;
    tokens.setConsoleRules(m_rules.console);
    std::string_view line;
    std::string logical; // a line continued over several, with console rules
    LineNumber last_lineno = 0;
    while (!m_failed && !f.atEnd() && !f.hasError()) {
        if (!f.nextLine(line))
            break;
        state.lineno = last_lineno + 1;
        last_lineno = state.lineno;
        // A UTF-8 byte-order mark would glue itself to the first token.
        if (state.lineno == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        if (m_rules.console)
            line = continuedLine(f, line, logical, last_lineno);
        tokens.reset(line);
        std::string_view first;
        if (!tokens.next(first))
            continue;
        if (first == "keymaps") {
            keymapsLine(state, tokens);
        } else if (first == "alt_is_meta" || first == "strings") {
            // keyconv accepts both without effect.
            if (m_rules.console && first == "alt_is_meta")
                m_alt_is_meta = true;
        } else if (m_rules.console && first == "no_default_compose") {
            // A zmap's own statement that it has no compose rules.
            m_no_default_compose = true;
        } else if (m_rules.console && first == "keyconv_letters") {
            // From here on a line of one letter is read as keyconv reads it.
            m_keyconv_letters = true;
        } else if (first == "include") {
            includeLine(state, tokens);
        } else if (first == "charset") {
            charsetLine(state, tokens);
        } else if (first == "compose") {
            composeLine(state, tokens);
        } else {
            keycodeLine(state, first, tokens);
        }
    }
    // Corrupt compressed data ends the file like a read error, but unlike one
    // it is worth telling: the file on disk is damaged.
    if (f.decompressFailed())
        warn(state, "could not decompress keymap file");
    m_keymap.sort();
    return hasKeys();
}

namespace {

// Where a line continues on the next one: the start of its last token when
// that is a lone backslash.
std::optional<std::size_t> continuation(std::string_view line, TokenCursor &probe)
{
    if (line.find('\\') == std::string_view::npos)
        return std::nullopt;
    probe.reset(line);
    std::string_view token, last;
    while (probe.next(token))
        last = token;
    if (last != "\\" || last.data() < line.data() || last.data() >= line.data() + line.size())
        return std::nullopt;
    return static_cast<std::size_t>(last.data() - line.data());
}

} // namespace

std::string_view KeymapReader::continuedLine(InputFile &f, std::string_view line,
                                             std::string &logical, LineNumber &last_lineno)
{
    TokenCursor probe;
    probe.setConsoleRules(true);
    auto at = continuation(line, probe);
    if (!at)
        return line;
    // The lines up to one that does not end in a backslash are one line,
    // numbered as its first.
    logical.assign(line.substr(0, *at));
    while (at && !f.atEnd() && !f.hasError() && f.nextLine(line)) {
        ++last_lineno;
        logical += ' ';
        at = continuation(line, probe);
        logical.append(line.substr(0, at.value_or(line.size())));
    }
    return logical;
}

void KeymapReader::failedInclude(const FileState &state, const std::string &candidate, int error)
{
    m_failed = true;
    report("Error", state,
           "could not open keymap include '" + candidate + "': " + std::strerror(error));
}

void KeymapReader::keymapsLine(FileState &state, TokenCursor &tokens)
{
    ColumnList::Builder columns;
    std::string_view arg;
    if (!tokens.next(arg)) {
        warn(state, "keymaps with more than one argument");
        state.keymaps = columns.build();
        return;
    }
    // The console's loader refuses a piece that is no number of its forms
    // (08, an empty one) or too large, rather than read it as map 0.
    const auto number = [&](std::string_view text) -> int32_t {
        if (!m_rules.console)
            return m_rules.number(text);
        const auto n = parseConsoleNumber(text, false, ConsoleKeys::LastMap);
        return n ? static_cast<int32_t>(*n) : -1;
    };
    // The pieces between commas; empty ones count.
    for (std::size_t start = 0;;) {
        const std::size_t comma = arg.find(',', start);
        const std::string_view piece = arg.substr(start, comma - start);
        const std::size_t dashpos = piece.find('-');
        int32_t end, first;
        if (dashpos == std::string_view::npos) {
            end = number(piece);
            first = end;
        } else {
            end = number(piece.substr(dashpos + 1));
            first = dashpos >= 1 ? number(piece.substr(0, dashpos)) : end;
        }
        // The console has no column 256: its maps are the 8-bit modifier sets.
        const int last = m_rules.console ? ConsoleKeys::LastMap : ColumnList::LastColumn;
        if (first > end || first < 0 || end > last)
            warn(state, "keymaps has an invalid range");
        else
            columns.add(first, end);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    state.keymaps = columns.build();
    // With console rules the maps named add to those of the run.
    if (m_rules.console)
        m_console->nameMaps(state.keymaps);
}

void KeymapReader::includeLine(FileState &state, TokenCursor &tokens)
{
    std::string_view name, extra;
    if (!tokens.next(name) || tokens.next(extra)) {
        warn(state, "include doesn't have exactly one argument");
        return;
    }
    // A name longer than any path opens nowhere; no candidate need be made
    // of it (each would be another copy of a line that may be huge).
    if (name.size() > PATH_MAX) {
        warn(state, "could not locate keymap include");
        return;
    }
    // keyconv looks for the name with .inc added, unless it ends in .kmap or
    // .inc; the console's loader for the name as given, then with .inc.
    std::vector<std::string> names;
    if (m_rules.console)
        names = {std::string(name), std::string(name) + ".inc"};
    else if (name.ends_with(".kmap") || name.ends_with(".inc"))
        names = {std::string(name)};
    else
        names = {std::string(name) + ".inc"};

    std::vector<std::string> searchpath;
    const std::string dir = path::directoryOf(state.file_name);
    searchpath.push_back(dir);
    if (const auto parent = path::parentOf(dir)) {
        const std::string include_dir = path::join(*parent, "include");
        if (path::isDirectory(include_dir))
            searchpath.push_back(include_dir);
        // The console's loader also looks one level further up.
        if (const auto grandparent = path::parentOf(*parent); grandparent && m_rules.console) {
            const std::string upper = path::join(*grandparent, "include");
            if (path::isDirectory(upper) && upper != include_dir)
                searchpath.push_back(upper);
        }
    }
    const std::string cwd = path::currentDirectory();
    if (!cwd.empty())
        searchpath.push_back(cwd);
    searchpath.insert(searchpath.end(), m_rules.include_dirs.begin(), m_rules.include_dirs.end());

    // Opens the first candidate in `searchdir` into `inc`. Only a regular
    // file or a named pipe is read: a device such as /dev/zero is passed
    // over like a directory. Keymaps are often installed gzip-compressed.
    enum class Search { Opened, NotHere, Failed };
    InputFile inc("");
    const auto openIn = [&](const std::string &searchdir) {
        for (const std::string &candidate : names) {
            for (const char *compressed : {"", ".gz"}) {
                inc = InputFile(path::join(searchdir, candidate) + compressed);
                if (inc.open(OpenKind::RegularOrFifo))
                    return Search::Opened;
                if (!isNoInclude(errno)) {
                    failedInclude(state, inc.fileName(), errno);
                    return Search::Failed;
                }
            }
        }
        return Search::NotHere;
    };
    for (const std::string &searchdir : searchpath) {
        const Search search = openIn(searchdir);
        if (search == Search::Failed)
            return;
        if (search == Search::NotHere)
            continue;
        const auto id = inc.identity();
        if (id && std::find(m_include_chain.begin(), m_include_chain.end(), *id)
                      != m_include_chain.end()) {
            warn(state, "keymap include is already being read");
            return;
        }
        if (state.depth + 1 > MaxIncludeDepth) {
            warn(state, "keymap includes nested too deeply");
            return;
        }
        if (m_includes_read >= MaxIncludeFiles) {
            warn(state, "too many keymap includes");
            return;
        }
        ++m_includes_read;
        // This line is done with: a long one need not stay in memory while
        // the include, and what it includes, are read.
        tokens.release();
        state.file.releaseLine();
        m_include_chain.push_back(id.value_or(FileId{}));
        const bool parsed = readFile(inc, state.depth + 1);
        m_include_chain.pop_back();
        // An include without keys (compose rules, strings) loses nothing.
        if (!parsed && !m_failed)
            warn(state, "could not parse keymap include", Loss::No);
        return;
    }
    if (!m_rules.console) {
        warn(state, "could not locate keymap include");
        return;
    }
    std::string message = "could not locate keymap include '" + std::string(name) + "' in ";
    for (std::size_t i = 0; i < searchpath.size(); ++i)
        message += (i ? ", " : "") + searchpath[i];
    warn(state, message);
}

void KeymapReader::finish(bool default_compose)
{
    if (!m_rules.console)
        return;
    m_console->finish(m_keymap);
    if (!default_compose || m_no_default_compose || !m_keycompose.empty())
        return;
    for (const ZKeyboardMap::Mapping &m : m_keymap.records()) {
        if (m.flags & ZKeyboardMap::IsDead) {
            appendLatin1Compose();
            return;
        }
    }
}

} // namespace keyconv
