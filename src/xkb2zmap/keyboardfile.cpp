// SPDX-License-Identifier: MIT
#include "keyboardfile.h"

#include "batch.h"

namespace xkb2zmap {

namespace {

// One word of a statement, its quotes taken away.
struct Word {
    std::string text;
    std::size_t line = 0;
    // How many leading bytes of `text` stood unquoted and unescaped: only
    // there can the name of an assignment be.
    std::size_t plain = 0;
    // Set for a $ or ` that stands unquoted or inside double quotes; a backslash before it, in
    // either place, does not set it.
    bool expands = false;  // $ or `: only a running shell knows the value
    // Set only for bytes that stand unquoted and unescaped, so a value such as 'a|b' in quotes is
    // not taken for a pipe.
    bool operators = false; // | & < > ( ): a pipe, a redirection, a subshell
};

// Checks ASCII letters and '_' only, with no locale, as a shell name needs.
bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameByte(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// The name of an assignment word ("XKBLAYOUT=de"), or empty.
std::string_view assignedName(const Word &w)
{
    // Searching only the first `plain` bytes keeps an '=' that stood in quotes from making a name:
    // "XKBLAYOUT=de" has plain 10 and gives XKBLAYOUT, while '"XKBLAYOUT"=de' has plain 0 and
    // gives empty.
    const std::size_t equals = std::string_view(w.text).substr(0, w.plain).find('=');
    // An '=' was found, so `text` is not empty and text[0] exists; "=x" and "1A=x" are not
    // assignments.
    if (equals == std::string_view::npos || equals == 0 || !isNameStart(w.text[0]))
        return {};
    for (std::size_t i = 1; i < equals; ++i) {
        if (!isNameByte(w.text[i]))
            return {};
    }
    return std::string_view(w.text).substr(0, equals);
}

// Matches only these four names exactly, case included; any other name, and the empty one, gives
// null.
KeyboardValue *settingFor(KeyboardSettings &s, std::string_view name)
{
    if (name == "XKBMODEL")
        return &s.model;
    if (name == "XKBLAYOUT")
        return &s.layout;
    if (name == "XKBVARIANT")
        return &s.variant;
    if (name == "XKBOPTIONS")
        return &s.options;
    return nullptr;
}

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    KeyboardFileParse parse()
    {
        KeyboardSettings settings;
        // Statements are read one at a time, and the first error ends the parse; a later
        // assignment of a setting overwrites an earlier one.
        while (m_at < m_text.size()) {
            std::vector<Word> words;
            if (!statement(words))
                return failure(m_error_line, m_error);
            // assign() gives an error only when some word names a setting, so `words` is not empty
            // when front() is used.
            if (std::string error = assign(words, settings); !error.empty())
                return failure(words.front().line, error);
        }
        return {settings, 0, {}};
    }

private:
    static KeyboardFileParse failure(std::size_t line, std::string error)
    {
        return {std::nullopt, line, std::move(error)};
    }

    // The words up to the end of a line, a ';' or a comment.
    bool statement(std::vector<Word> &words)
    {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == ' ' || c == '\t') {
                ++m_at;
            } else if (c == '\n' || c == ';') {
                m_line += c == '\n';
                ++m_at;
                return true;
            } else if (c == '#') {
                while (m_at < m_text.size() && m_text[m_at] != '\n')
                    ++m_at;
            } else if (c == '\\' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '\n') {
                m_at += 2; // a line continued
                ++m_line;
            } else {
                words.emplace_back();
                if (!word(words.back()))
                    return false;
            }
        }
        // A last statement with no line end after it still counts.
        return true;
    }

    bool word(Word &w)
    {
        w.line = m_line;
        bool quoted = false;
        // `plain` follows `text` only until the first quote or escape, since `quoted` never goes
        // back to false: 'XKBLAYOUT="de"' ends with text XKBLAYOUT=de and plain 10.
        const auto take = [&](char c) {
            w.text += c;
            if (!quoted)
                w.plain = w.text.size();
        };
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            // Only unquoted blanks, line ends and ';' end a word; quotes inside it join their
            // pieces onto the same word.
            if (c == ' ' || c == '\t' || c == '\n' || c == ';')
                return true;
            ++m_at;
            if (c == '\\') {
                // A backslash as the very last byte of the text is kept as it is.
                if (m_at == m_text.size()) {
                    take(c);
                } else if (m_text[m_at] == '\n') {
                    ++m_at;
                    ++m_line;
                } else {
                    // An escaped byte counts as quoted: it stops `plain` and sets neither
                    // `expands` nor `operators`.
                    quoted = true;
                    take(m_text[m_at++]);
                }
            } else if (c == '\'') {
                quoted = true;
                // Inside single quotes nothing is special: every byte up to the next quote is
                // taken, and line ends in it are counted. An unclosed quote is reported on the
                // line where the word started.
                const std::size_t end = m_text.find('\'', m_at);
                if (end == std::string_view::npos)
                    return unclosed('\'', w.line);
                for (; m_at < end; ++m_at) {
                    m_line += m_text[m_at] == '\n';
                    take(m_text[m_at]);
                }
                ++m_at;
            } else if (c == '"') {
                quoted = true;
                if (!doubleQuoted(w, take))
                    return unclosed('"', w.line);
            } else {
                w.expands = w.expands || c == '$' || c == '`';
                w.operators = w.operators || c == '|' || c == '&' || c == '<' || c == '>' || c == '('
                              || c == ')';
                take(c);
            }
        }
        return true;
    }

    template <typename Take> bool doubleQuoted(Word &w, const Take &take)
    {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (c == '\\' && m_at < m_text.size()) {
                const char next = m_text[m_at];
                if (next == '\n') {
                    ++m_at;
                    ++m_line;
                    continue;
                }
                if (next == '$' || next == '`' || next == '"' || next == '\\') {
                    ++m_at;
                    take(next);
                    continue;
                }
            }
            m_line += c == '\n';
            // $ and ` still expand inside double quotes, so they mark the word.
            w.expands = w.expands || c == '$' || c == '`';
            take(c);
        }
        // The text ended before the closing quote.
        return false;
    }

    bool unclosed(char quote, std::size_t line)
    {
        m_error_line = line;
        m_error = std::string("the quote ") + quote + " is not closed";
        return false;
    }

    // Takes the values of a statement that only assigns; a statement that
    // runs a command sets none of the settings, and is refused when it
    // names one (it would need a shell to tell what it does).
    static std::string assign(const std::vector<Word> &words, KeyboardSettings &settings)
    {
        std::size_t first = 0;
        // "export" is skipped only when none of its bytes were quoted or escaped; a quoted one is
        // a command word.
        if (!words.empty() && words[0].text == "export" && words[0].plain == 6)
            first = 1;
        bool command = false, ours = false;
        for (std::size_t i = first; i < words.size(); ++i) {
            const std::string_view name = assignedName(words[i]);
            // A statement is a command when any word after "export" is not an assignment or holds
            // an operator: "XKBLAYOUT=de setupcon" and "XKBLAYOUT=de>f" both are.
            command = command || name.empty() || words[i].operators;
            ours = ours || (!name.empty() && settingFor(settings, name));
        }
        // Statements that set none of the four settings are skipped without error, commands and
        // other assignments alike.
        if (!ours)
            return {};
        for (std::size_t i = first; i < words.size(); ++i) {
            const std::string_view name = assignedName(words[i]);
            // Checked before the command check so that the message names the setting. Expansions
            // in other assignments of the same statement are allowed: "FOO=$x XKBLAYOUT=de" sets
            // the layout.
            if (words[i].expands && settingFor(settings, name))
                return std::string(name)
                       + " needs a shell to work out its value ($ or `); write the value itself";
        }
        if (command)
            return "not a plain assignment; xkb2zmap reads the settings without running the file";
        for (std::size_t i = first; i < words.size(); ++i) {
            const std::string_view name = assignedName(words[i]);
            KeyboardValue *setting = settingFor(settings, name);
            if (!setting)
                continue;
            // The value is what follows "NAME=", quotes already removed.
            setting->text = words[i].text.substr(name.size() + 1);
            setting->line = words[i].line;
        }
        return {};
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    std::size_t m_line = 1;
    std::size_t m_error_line = 0;
    std::string m_error;
};

std::vector<std::string_view> splitCommas(std::string_view list)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t comma = list.find(',');
        // There is always at least one part: "" gives one empty part, and "us,,ru" gives three
        // with an empty middle one.
        parts.push_back(list.substr(0, comma));
        if (comma == std::string_view::npos)
            return parts;
        list.remove_prefix(comma + 1);
    }
}

// A word as the shell reads it back: as it is where it holds nothing the
// shell would take apart, otherwise in single quotes.
std::string shellWord(std::string_view word)
{
    // An empty word is never plain, so it is written as ''.
    bool plain = !word.empty();
    for (const char c : word)
        plain = plain && (isNameByte(c) || c == '-' || c == '.' || c == ',' || c == ':' || c == '+' || c == '/');
    if (plain)
        return std::string(word);
    // Inside single quotes nothing needs escaping except the quote itself, which is written as
    // '\'' (close, escaped quote, reopen): it's gives 'it'\''s'.
    std::string out = "'";
    for (const char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

} // namespace

KeyboardFileParse parseKeyboardFile(std::string_view text)
{
    // The Reader keeps only a view of `text`; it is used within this call alone.
    return Reader(text).parse();
}

std::vector<LayoutName> layoutList(std::string_view layouts, std::string_view variants)
{
    // The layouts decide the count: extra variants are dropped and missing ones are empty, so
    // "us,ru" with ",phonetic" gives us and ru(phonetic).
    const std::vector<std::string_view> names = splitCommas(layouts);
    const std::vector<std::string_view> kinds = splitCommas(variants);
    std::vector<LayoutName> list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list.push_back({std::string(names[i]), i < kinds.size() ? std::string(kinds[i]) : std::string()});
    return list;
}

std::string commandFor(const LayoutNames &names, const LayoutName &name)
{
    std::string command = "xkb2zmap";
    // The model is written only when it differs from pc105.
    if (names.model != "pc105")
        command += " --model " + shellWord(names.model);
    if (!names.options.empty())
        command += " --options " + shellWord(names.options);
    // The parentheses are not among the plain bytes of shellWord(), so a layout with a variant is
    // always quoted.
    const std::string both = name.variant.empty() ? name.layout : name.layout + "(" + name.variant + ")";
    return command + " " + shellWord(both) + " " + shellWord(batchFileName(name.layout, name.variant, false));
}

} // namespace xkb2zmap
