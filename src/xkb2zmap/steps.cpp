// SPDX-License-Identifier: MIT
#include "steps.h"

#include <new>

#include "inputs.h"
#include "platform/standarderror.h"
#include "writers/headerwriter.h"
#include "writers/zmapwriter.h"

namespace xkb2zmap {

namespace {

// The locale whose Compose file is used when no other source is named.
constexpr std::string_view DefaultComposeLocale = "C.UTF-8";

} // namespace

std::string quotedName(std::string_view before, std::string_view name, std::string_view after)
{
    // The name passes through keyconv::upToNul() before it is put between `before` and `after`.
    return std::string(before) + std::string(keyconv::upToNul(name)) + std::string(after);
}

void Reporter::warning(std::string_view line) const
{
    // One line: a line feed in it is escaped; a tab (libxkbcommon indents
    // with them) is shown as it is.
    std::string full = m_streams.terminal
                           ? keyconv::escapeControlBytes(line, keyconv::LineFeeds::EscapedTabsKept)
                           : std::string(line);
    // The line end is added after escaping, so the closing one is never escaped.
    full += '\n';
    m_streams.err(full);
}

void Reporter::failure(const Failure &failure) const
{
    // The message's last byte, its line end, is cut off before escaping and added back after it;
    // only a message that quotes input and goes to a terminal is escaped.
    if (failure.quotes_input && m_streams.terminal)
        m_streams.err(keyconv::escapeControlBytes(failure.message.substr(0, failure.message.size() - 1)) + "\n");
    else
        m_streams.err(failure.message);
}

void Reporter::failure(const Conversion &conversion) const
{
    // The warnings come first, so that the closing message is the last line.
    for (const std::string &line : conversion.warnings)
        warning(line);
    m_streams.err(conversion.message);
}

// `m_options` is a reference, so the Options must outlive this object. The locale starts as
// C.UTF-8 and changes only for a Locale source.
ComposeSourceFile::ComposeSourceFile(const Options &options)
    : m_options(options), m_locale_dir(options.locale_dir.value_or(systemLocaleDir())),
      m_locale(DefaultComposeLocale)
{
}

Failure ComposeSourceFile::unreadable() const
{
    return {StatusUnreadable, quotedName("Could not read the Compose file '", m_name, "'.\n")};
}

std::optional<Failure> ComposeSourceFile::open()
{
    // None opens nothing and leaves input() null. File and Locale must find and open a file;
    // Default may find none.
    switch (m_options.compose) {
    case Options::ComposeSource::None:
        return std::nullopt;
    case Options::ComposeSource::File:
        m_name = m_options.compose_file;
        m_required = true;
        break;
    case Options::ComposeSource::Locale:
        m_locale = m_options.locale;
        m_required = true;
        // A locale with no Compose file fails before anything is opened.
        if (const auto file = composeFileForLocale(m_locale_dir, m_locale))
            m_name = *file;
        else
            return Failure{StatusUnreadable, quotedName("No Compose file for locale '", m_locale, "'.\n")};
        break;
    case Options::ComposeSource::Default:
        // Missing locale data is no error when no locale was asked for.
        if (const auto file = composeFileForLocale(m_locale_dir, m_locale)) {
            m_name = *file;
            m_file = keyconv::openForReading(m_name, keyconv::OpenKind::RegularOrFifo);
            // One that is there but cannot be read must not go unnoticed.
            if (!m_file.valid())
                m_warnings.push_back(quotedName("Warning: Compose file '", m_name,
                                                "' could not be read; no compose rules are taken from it"));
        }
        // Default has already opened its file and does not reach the common open below.
        return std::nullopt;
    }
    m_file = keyconv::openForReading(m_name, keyconv::OpenKind::RegularOrFifo);
    if (!m_file.valid())
        return unreadable();
    return std::nullopt;
}

std::optional<Failure> ComposeSourceFile::read()
{
    // Nothing was opened (None, or a Default file that is missing or could not be opened), so
    // input() stays null.
    if (!m_file.valid())
        return std::nullopt;
    // A run of one layout reads the default file only if the keymap needs
    // it; a batch reads it once for all.
    if (!m_required && m_options.action == Options::Action::Convert) {
        // The descriptor is handed to the ComposeInput unread, together with the name, the locale
        // and the locale directory.
        m_input.emplace(std::move(m_file), m_name, m_locale, m_locale_dir);
        return std::nullopt;
    }
    ComposeReader reader(m_locale_dir, m_locale);
    auto text = reader.read(m_file, m_name);
    // The descriptor is closed once it has been read, and the reader's warnings are kept whether
    // it succeeded or not.
    m_file.reset();
    m_warnings.insert(m_warnings.end(), reader.warnings().begin(), reader.warnings().end());
    if (!text)
        return Failure{StatusUnreadable, reader.failure() + "\n", true};
    m_input.emplace(std::move(*text), m_name, m_locale, m_required);
    return std::nullopt;
}

std::string xkbRoot(const Options &options)
{
    return options.xkb_root.value_or(systemXkbRoot());
}

std::optional<Failure> checkXkbRoot(const std::string &root)
{
    // Only that the path is a directory is checked here; what is inside it is read later.
    if (keyconv::path::isDirectory(root))
        return std::nullopt;
    return Failure{StatusUnreadable, quotedName("Could not read the XKB data in '", root, "'.\n")};
}

namespace {

// Why a child did not hand back a result: "the XKB compiler crashed".
std::string unfinished(ChildOutcome::End end, const ChildLimits &limits, std::string_view who)
{
    switch (end) {
    // Finished reaches here only when its result could not be decoded, and it is then told as a
    // crash.
    case ChildOutcome::End::Finished:
    case ChildOutcome::End::Crashed:
        break;
    case ChildOutcome::End::TimedOut:
        // With the default limits this gives "the XKB compiler took longer than 30 s".
        return std::string(who) + " took longer than " + std::to_string(limits.seconds) + " s";
    case ChildOutcome::End::OutOfMemory:
        return "out of memory";
    case ChildOutcome::End::TooLarge:
        // The size is shown in whole MiB, rounded down: the default of 64 << 20 bytes gives
        // "larger than 64 MiB".
        return "the result is larger than " + std::to_string(limits.result >> 20) + " MiB";
    case ChildOutcome::End::NotStarted:
        return "no process could be started for " + std::string(who);
    }
    return std::string(who) + " crashed";
}

} // namespace

ChildLimits conversionLimits(unsigned seconds)
{
    // Only the time differs from the defaults of ChildLimits: memory and result size keep theirs.
    ChildLimits limits;
    limits.seconds = seconds;
    return limits;
}

Conversion conversionFrom(ChildOutcome outcome, const std::string &what, const ChildLimits &limits)
{
    if (outcome.end == ChildOutcome::End::Finished) {
        if (auto conversion = Conversion::decode(outcome.result))
            return std::move(*conversion);
        // A child that finished but handed back bytes that do not decode is reported as having
        // crashed.
        outcome.end = ChildOutcome::End::Crashed;
    }
    Conversion failed;
    // Every conversion that did not come back gets status 4, whatever the reason.
    failed.status = StatusUnknownNames;
    failed.message = what + ": " + unfinished(outcome.end, limits, "the XKB compiler") + ".\n";
    return failed;
}

Conversion convertIsolated(const Job &job, const std::string &what, unsigned seconds)
{
    const ChildLimits limits = conversionLimits(seconds);
    // The child runs the conversion and encodes it, and the parent decodes the result in
    // conversionFrom().
    return conversionFrom(runIsolated([&job] { return convertLayout(job).encode(); }, limits), what, limits);
}

std::variant<Registry, Failure> loadRegistryIsolated(const std::string &root, bool exotic, unsigned seconds)
{
    ChildLimits limits;
    limits.seconds = seconds;
    ChildOutcome outcome = runIsolated(
        [&] {
            const auto registry = Registry::load(root, exotic);
            // The first byte tells a registry that could not be loaded ("-") apart from one that
            // was ("+" and its encoding).
            return registry ? std::string("+").append(registry->encode()) : std::string("-");
        },
        limits);
    const std::string before = quotedName("Could not read the XKB data in '", root, "'");
    if (outcome.end == ChildOutcome::End::Finished) {
        // A load that failed gives status 2, with no reason added.
        if (outcome.result == "-")
            return Failure{StatusUnreadable, before + ".\n"};
        if (!outcome.result.empty() && outcome.result[0] == '+') {
            if (auto registry = Registry::decode(std::string_view(outcome.result).substr(1)))
                return std::move(*registry);
        }
        // An empty result, an unknown first byte or an encoding that does not decode all count as
        // a crash, and give status 4.
        outcome.end = ChildOutcome::End::Crashed;
    }
    return Failure{StatusUnknownNames, before + ": " + unfinished(outcome.end, limits, "the XKB registry") + ".\n"};
}

std::string tsvField(std::string_view text)
{
    // Each tab, CR and LF becomes one space, so the length stays the same.
    std::string out(text);
    for (char &c : out) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return out;
}

bool writeOutput(keyconv::SafeOutput &output, const Conversion &conversion, bool header)
{
    try {
        return output.write([&](keyconv::OutputFile &f) {
            return header ? keyconv::writeDefaultKeymapHeader(f, conversion.keymap, conversion.compose)
                          : keyconv::writeZmap(f, conversion.keymap, conversion.compose);
        });
    } catch (const std::bad_alloc &) {
        return false;
    }
}

Failure unwritable(std::string_view name)
{
    return {StatusUnwritable, quotedName("Could not write to '", name, "'.\n")};
}

Failure writeFailed(const keyconv::SafeOutput &output)
{
    // The note from `output` comes first, and the fixed closing line after it.
    return {StatusWriteFailed, output.failureNote() + "Generating the zmap failed.\n"};
}

} // namespace xkb2zmap
