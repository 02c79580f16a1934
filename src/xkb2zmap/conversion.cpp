// SPDX-License-Identifier: MIT
// The conversion of one layout, from names or a keymap text to records,
// rules and warnings.
#include "conversion.h"

#include <algorithm>
#include <unordered_map>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "compose.h"
#include "inputs.h"
#include "platform/standarderror.h"
#include "transfer.h"
#include "walk.h"

namespace xkb2zmap {

namespace {

// Joins before, the name as keyconv::upToNul gives it, and after. For example, quoted("Could not
// compile layout '", "de", "'.\n").
std::string quoted(std::string_view before, std::string_view name, std::string_view after)
{
    return std::string(before) + std::string(keyconv::upToNul(name)) + std::string(after);
}

// The names checked against the registry.
struct Validation {
    // Stays false only if no registry could be loaded at all.
    bool readable = false;
    // Holds the names unknown to the last registry that was loaded.
    std::vector<std::string> unknown;
};

// Layouts marked exotic are read only when a name is not found without them.
Validation validate(const std::string &root, const LayoutNames &names, const NameOrigins &origins)
{
    // The first pass reads the registry without exotic layouts. The second pass runs only if names
    // were unknown in the first, and its result replaces the first. If the second load fails, v
    // keeps the first pass's unknown names.
    Validation v;
    for (const bool exotic : {false, true}) {
        const auto registry = Registry::load(root, exotic);
        if (!registry)
            return v;
        v.readable = true;
        v.unknown = unknownNames(*registry, names, origins);
        if (v.unknown.empty())
            break;
    }
    return v;
}

// A failure found by the registry: it cannot be read, or names are unknown.
bool namesRefused(const Job &job, Conversion &c)
{
    // Returns true after filling c's status and message. Returns false when every name is known
    // and the conversion may go on.
    const Validation validation = validate(job.root, job.names, job.origins);
    if (!validation.readable) {
        c.status = StatusUnreadable;
        c.message = quoted("Could not read the XKB data in '", job.root, "'.\n");
        return true;
    }
    if (validation.unknown.empty())
        return false;
    c.status = StatusUnknownNames;
    // Each unknown name becomes its own message line.
    for (const std::string &u : validation.unknown)
        c.message += "xkb2zmap: " + u + "\n";
    return true;
}

// The keysyms that compose sequences of the layout start with, as
// composeRules() probes them.
std::vector<xkb_keysym_t> sequenceStarts(const WalkResult &walk)
{
    std::vector<xkb_keysym_t> starts = walk.dead_keys;
    if (walk.has_compose_key)
        starts.push_back(XKB_KEY_Multi_key);
    // Sorted because sequencesStartingWith looks the starts up with binary_search.
    std::sort(starts.begin(), starts.end());
    return starts;
}

} // namespace

// The text is already present. m_file stays invalid, so read() has nothing to do.
ComposeInput::ComposeInput(std::string text_, std::string name_, std::string locale_, bool required_)
    : name(std::move(name_)), locale(std::move(locale_)), required(required_), m_text(std::move(text_))
{
}

// The file is read only when read() is called, and only if the layout needs compose rules.
ComposeInput::ComposeInput(keyconv::FileDescriptor file, std::string name_, std::string locale_,
                           std::string locale_dir)
    : name(std::move(name_)), locale(std::move(locale_)), m_file(std::move(file)),
      m_locale_dir(std::move(locale_dir))
{
}

// Reads the file at most once, because the file is reset after the attempt; with no file it
// returns true and changes nothing. The reader's warnings are appended whether or not the read
// succeeds. On failure, `failure` holds the reader's message.
bool ComposeInput::read(std::vector<std::string> &warnings, std::string &failure) const
{
    if (!m_file.valid())
        return true;
    ComposeReader reader(m_locale_dir, locale);
    auto text = reader.read(m_file, name);
    m_file.reset();
    warnings.insert(warnings.end(), reader.warnings().begin(), reader.warnings().end());
    if (!text) {
        failure = reader.failure();
        return false;
    }
    m_text = std::move(*text);
    return true;
}

// Builds the index on the first call and returns it on later calls. Each Line holds the offset
// just past its newline (or the end of the text) and the keysym of the first "<name>" on the line.
// Comments, includes and blank lines get NoSymbol, as do names libxkbcommon does not know.
const std::vector<ComposeInput::Line> &ComposeInput::lines() const
{
    if (m_indexed)
        return m_lines;
    m_indexed = true;
    // Most lines start with one of a few hundred names: each is looked up
    // once.
    std::unordered_map<std::string_view, xkb_keysym_t> keysyms;
    std::string name_buffer;
    const std::string_view all(m_text);
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? all.size() : end + 1;
        const std::string_view line = all.substr(start, next - start);
        start = next;
        xkb_keysym_t keysym = XKB_KEY_NoSymbol;
        // The first '<' counts only after leading whitespace, so "  <Multi_key> <a> : ..." yields
        // Multi_key.
        const std::size_t open = line.find_first_not_of(" \t\v\f\r");
        const std::size_t close = open != std::string_view::npos && line[open] == '<'
                                      ? line.find('>', open + 1)
                                      : std::string_view::npos;
        if (close != std::string_view::npos) {
            const std::string_view first = line.substr(open + 1, close - open - 1);
            auto found = keysyms.find(first);
            if (found == keysyms.end()) {
                name_buffer.assign(first);
                // A name containing NUL would be cut short by c_str(), so it maps to NoSymbol
                // instead.
                const xkb_keysym_t k = first.find('\0') == std::string_view::npos
                                           ? xkb_keysym_from_name(name_buffer.c_str(), XKB_KEYSYM_NO_FLAGS)
                                           : XKB_KEY_NoSymbol;
                // Unknown names are cached too, and the view keys point into m_text, which
                // outlives the map.
                found = keysyms.emplace(first, k).first;
            }
            keysym = found->second;
        }
        m_lines.push_back(Line{uint32_t(next), keysym});
    }
    return m_lines;
}

// Keeps every line whose first keysym is unknown or among the starts, and blanks out the rest. For
// example, with starts {dead_acute}, the text "<dead_acute> <a>...\n<dead_grave> <a>...\n" becomes
// "<dead_acute> <a>...\n\n". Text is copied lazily: `copied` marks how far the output has caught
// up.
std::string sequencesStartingWith(const ComposeInput &input, const std::vector<xkb_keysym_t> &starts)
{
    const std::string &text = input.text();
    std::string out;
    out.reserve(text.size());
    uint32_t start = 0;
    uint32_t copied = 0;
    for (const ComposeInput::Line &line : input.lines()) {
        if (line.first != XKB_KEY_NoSymbol && !std::binary_search(starts.begin(), starts.end(), line.first)) {
            // An empty line keeps the numbers of the lines after it.
            out.append(text, copied, start - copied);
            // A dropped last line with no newline leaves nothing behind.
            if (text[line.end - 1] == '\n')
                out += '\n';
            copied = line.end;
        }
        start = line.end;
    }
    out.append(text, copied);
    return out;
}

// Runs the steps in order: context, optional registry check, compile, walk, Compose file, rules,
// then warnings. Each failure returns early with a status and message. The library log is
// collected throughout and turned into warnings.
Conversion convertLayout(const Job &job)
{
    Conversion c;
    LibraryLog library;
    const ContextPtr context = makeContext(job.root, library);
    if (!context) {
        c.status = StatusUnreadable;
        c.message = quoted("Could not read the XKB data in '", job.root, "'.\n");
        return c;
    }

    // Names are checked before the compile only where the compile cannot:
    // libxkbcommon ignores an unknown model or option, and would read a
    // list of layouts or a path as a layout.
    const bool checked = !job.keymap_text && (job.check_model_and_options || !plainLayoutNames(job.names));
    if (checked && namesRefused(job, c))
        return c;
    const KeymapPtr keymap = job.keymap_text ? compileText(context.get(), *job.keymap_text)
                                             : compileNames(context.get(), job.names);
    // Compiling a keymap text or layout names failed.
    if (!keymap) {
        // Without the registry's word, the layout or variant may not exist.
        if (!job.keymap_text && !checked && namesRefused(job, c))
            return c;
        for (const std::string &line : library.take())
            c.warnings.push_back("libxkbcommon: " + line);
        // A keymap text that fails to compile is also reported as StatusUnknownNames.
        c.status = StatusUnknownNames;
        c.message = job.keymap_text ? quoted("Could not compile keymap '", job.keymap_name, "'.\n")
                                    : quoted("Could not compile layout '", job.display, "'.\n");
        return c;
    }

    const WalkResult walk = walkKeymap(keymap.get());
    ComposeTablePtr table;
    // The Compose file is read only when it is required or the layout has dead keys or a Compose
    // key. Otherwise the table stays null and composeRules returns no rules.
    if (job.compose
        && (job.compose->required || !walk.dead_keys.empty() || walk.has_compose_key)) {
        std::string failure;
        if (!job.compose->read(c.warnings, failure)) {
            c.status = StatusUnreadable;
            c.message = failure + "\n";
            return c;
        }
        // Dropping sequences the layout cannot start keeps the table libxkbcommon compiles
        // smaller, while the line numbers in its messages still match the file.
        const std::string text = sequencesStartingWith(*job.compose, sequenceStarts(walk));
        table = loadComposeTable(context.get(), text, job.compose->locale);
        if (!table) {
            for (const std::string &line : library.take())
                c.warnings.push_back(libraryWarning(job.display, line));
            c.status = StatusUnreadable;
            c.message = quoted("Could not read the Compose file '", job.compose->name, "'.\n");
            return c;
        }
    }
    const ComposeResult compose = composeRules(table.get(), walk);

    for (const std::string &line : library.take())
        c.warnings.push_back(libraryWarning(job.display, line));
    for (const Loss &loss : walk.losses) {
        // Listed losses are always reported; the others appear only with --verbose.
        if (loss.listed || job.verbose)
            c.warnings.push_back(lossWarning(job.display, loss));
    }
    for (std::string &line : composeWarnings(job.display, compose))
        c.warnings.push_back(std::move(line));
    c.unlisted.compose = compose.left_out;
    c.keymap = walk.keymap;
    c.compose = compose.rules;
    return c;
}

// Fields are written in the order decode() reads them, so the two must change together.
std::string Conversion::encode() const
{
    Encoder e;
    e.number(uint64_t(status));
    e.texts(warnings);
    e.text(message);
    e.records(keymap);
    e.records(compose);
    e.number(uint64_t(unlisted.compose));
    return e.take();
}

std::optional<Conversion> Conversion::decode(std::string_view bytes)
{
    Decoder d(bytes);
    Conversion c;
    const uint64_t status = d.number();
    c.warnings = d.texts();
    c.message = d.text();
    c.keymap = d.records<ZKeyboardMap::Mapping>();
    c.compose = d.records<ZKeyboardMap::Composing>();
    const uint64_t compose = d.number();
    constexpr uint64_t Most = 1u << 30;
    // Refuses truncated or trailing bytes, a status past StatusWriteFailed, and a compose count
    // over 2^30 = 1073741824, which still fits an int.
    if (!d.complete() || status > StatusWriteFailed || compose > Most)
        return std::nullopt;
    c.status = Status(status);
    c.unlisted.compose = int(compose);
    return c;
}

} // namespace xkb2zmap
