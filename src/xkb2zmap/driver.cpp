// SPDX-License-Identifier: MIT
// The run sequence: arguments, inputs, output, names and compilation,
// conversion, warnings, writing. Every failure has its own status; the output
// is only replaced once everything has worked.
#include "driver.h"

#include <memory>
#include <optional>
#include <unistd.h>

#include "commandline.h"
#include "platform/file.h"
#include "platform/posix.h"
#include "platform/safeoutput.h"
#include "platform/standarderror.h"
#include "platform/warninglog.h"
#include "version.h"
#include "warnings.h"
#include "writers/headerwriter.h"
#include "writers/zmapwriter.h"
#include "xkbdata.h"

namespace xkb2zmap {

namespace {

// The locale whose Compose file is used when no other source is named.
constexpr std::string_view DefaultComposeLocale = "C.UTF-8";

std::string quoted(std::string_view before, std::string_view name, std::string_view after)
{
    return std::string(before) + std::string(keyconv::upToNul(name)) + std::string(after);
}

int listLayouts(const std::string &root, const Streams &streams)
{
    LibraryLog log;
    const auto registry = Registry::load(root, false, log);
    if (!registry) {
        streams.err(quoted("Could not read the XKB data in '", root, "'.\n"));
        return StatusUnreadable;
    }
    std::string text;
    for (const Registry::Layout &l : registry->layouts())
        text += l.name + "\t" + l.variant + "\t" + l.description + "\n";
    return streams.out(text) ? StatusOk : StatusWriteFailed;
}

// An input named on the command line, opened before the output and read
// after it, as keyconv does with its keymaps.
struct Input {
    std::string name;
    std::unique_ptr<keyconv::InputFile> file;
    std::string text;

    explicit Input(std::string n) : name(std::move(n)) {}
    bool open()
    {
        file = std::make_unique<keyconv::InputFile>(name);
        return file->open();
    }
    bool read()
    {
        std::string line;
        text.clear();
        while (file->readLine(line))
            text += line;
        return !file->hasError();
    }
};

// The names checked against the registry.
struct Validation {
    bool readable = false;
    std::vector<std::string> unknown;
};

// Layouts marked exotic are read only when a name is not found without them.
Validation validate(const std::string &root, const LayoutNames &names)
{
    Validation v;
    LibraryLog log;
    for (const bool exotic : {false, true}) {
        const auto registry = Registry::load(root, exotic, log);
        if (!registry)
            return v;
        v.readable = true;
        v.unknown = unknownNames(*registry, names);
        if (v.unknown.empty())
            break;
    }
    return v;
}

// A failure that ends the run: its status and its message.
struct Failure {
    Status status;
    std::string message;
};

class Run {
public:
    Run(const Options &options, const Streams &streams)
        : m_o(options), m_streams(streams), m_root(options.xkb_root.value_or(systemXkbRoot())),
          m_layout(options.keymap_file ? options.layout
                                       : layoutDisplayName(options.layout, options.variant)),
          m_log([this](std::string_view line) { m_streams.err(std::string(line) + "\n"); })
    {
    }

    int convert()
    {
        if (auto failure = openInputs())
            return fail(*failure);
        keyconv::SafeOutput output(m_o.output);
        if (!output.open())
            return fail({StatusUnwritable, quoted("Could not write to '", m_o.output, "'.\n")});
        if (auto failure = readInputs(); failure || (failure = compile()) || (failure = convertKeymap())) {
            output.abandon();
            return fail(*failure);
        }
        report();
        const bool written = output.write([this](keyconv::OutputFile &f) {
            const auto &keymap = m_walk.keymap;
            const auto &compose = m_compose.rules;
            return m_o.header ? keyconv::writeDefaultKeymapHeader(f, keymap, compose)
                              : keyconv::writeZmap(f, keymap, compose);
        });
        if (!written)
            return fail(
                {StatusWriteFailed, output.failureNote() + "Generating the zmap failed.\n"});
        output.close();
        return StatusOk;
    }

private:
    std::optional<Failure> openInputs()
    {
        if (!keyconv::path::isDirectory(m_root))
            return Failure{StatusUnreadable, quoted("Could not read the XKB data in '", m_root, "'.\n")};
        if (m_o.keymap_file) {
            m_keymap_input.emplace(*m_o.keymap_file);
            if (!m_keymap_input->open())
                return Failure{StatusUnreadable, quoted("Could not read from '", m_keymap_input->name, "'.\n")};
        }
        switch (m_o.compose) {
        case Options::ComposeSource::None:
            return std::nullopt;
        case Options::ComposeSource::File:
            m_compose_input.emplace(m_o.compose_file);
            break;
        case Options::ComposeSource::Locale:
            m_compose_locale = m_o.locale;
            if (const auto file = composeFileForLocale(systemLocaleDir(), m_o.locale))
                m_compose_input.emplace(*file);
            else
                return Failure{StatusUnreadable, quoted("No Compose file for locale '", m_o.locale, "'.\n")};
            break;
        case Options::ComposeSource::Default:
            // Missing locale data is no error when no locale was asked for.
            if (const auto file = composeFileForLocale(systemLocaleDir(), DefaultComposeLocale)) {
                m_compose_input.emplace(*file);
                if (!m_compose_input->open())
                    m_compose_input.reset();
            }
            return std::nullopt;
        }
        if (!m_compose_input->open())
            return composeUnreadable();
        return std::nullopt;
    }

    std::optional<Failure> readInputs()
    {
        if (m_keymap_input && !m_keymap_input->read())
            return Failure{StatusUnreadable, quoted("Could not read from '", m_keymap_input->name, "'.\n")};
        if (m_compose_input && !m_compose_input->read())
            return composeUnreadable();
        return std::nullopt;
    }

    std::optional<Failure> compile()
    {
        m_context = makeContext(m_root, m_library);
        if (!m_context)
            return Failure{StatusUnreadable, quoted("Could not read the XKB data in '", m_root, "'.\n")};
        if (m_keymap_input) {
            m_keymap = compileText(m_context.get(), m_keymap_input->text);
        } else {
            // Checked first: libxkbcommon ignores an unknown option or model.
            // (Run beside the compilation on a second thread, the check made
            // each run cost more processor time, not less wall time, on a
            // busy machine: the registry's memory could no longer be reused.)
            const LayoutNames names{m_o.model, m_o.layout, m_o.variant, m_o.options};
            const Validation validation = validate(m_root, names);
            if (!validation.readable)
                return Failure{StatusUnreadable, quoted("Could not read the XKB data in '", m_root, "'.\n")};
            if (!validation.unknown.empty()) {
                std::string message;
                for (const std::string &u : validation.unknown)
                    message += "xkb2zmap: " + u + "\n";
                return Failure{StatusUnknownNames, message};
            }
            m_keymap = compileNames(m_context.get(), names);
        }
        if (m_keymap)
            return std::nullopt;
        std::string message;
        for (const std::string &line : m_library.take())
            message += "libxkbcommon: " + line + "\n";
        message += m_keymap_input ? quoted("Could not compile keymap '", m_keymap_input->name, "'.\n")
                                  : quoted("Could not compile layout '", m_layout, "'.\n");
        return Failure{StatusUnknownNames, message};
    }

    std::optional<Failure> convertKeymap()
    {
        // A Compose file named on the command line must parse; the default
        // one is only parsed for a layout that can start a sequence.
        const bool explicit_compose = m_o.compose != Options::ComposeSource::Default;
        if (m_compose_input && explicit_compose && !loadCompose())
            return composeUnreadable();
        m_walk = walkKeymap(m_keymap.get());
        if (m_compose_input && !explicit_compose
            && (!m_walk.dead_keys.empty() || m_walk.has_compose_key) && !loadCompose())
            return composeUnreadable();
        m_compose = composeRules(m_compose_table.get(), m_walk);
        return std::nullopt;
    }

    bool loadCompose()
    {
        m_compose_table = loadComposeTable(m_context.get(), m_compose_input->text, m_compose_locale);
        return m_compose_table != nullptr;
    }

    void report()
    {
        for (const std::string &line : m_library.take())
            warn(libraryWarning(m_layout, line));
        Unlisted unlisted;
        for (const Loss &loss : m_walk.losses) {
            if (loss.listed || m_o.verbose)
                warn(lossWarning(m_layout, loss));
            else
                ++unlisted.keysyms;
        }
        for (const auto &conflict : m_compose.conflicts)
            warn(conflictWarning(m_layout, conflict));
        unlisted.compose = m_compose.left_out;
        const std::string text = summary(m_layout, m_warnings, unlisted);
        if (!text.empty())
            m_streams.err(text);
    }

    Failure composeUnreadable() const
    {
        return {StatusUnreadable, quoted("Could not read the Compose file '", m_compose_input->name, "'.\n")};
    }

    int fail(const Failure &failure)
    {
        // What libxkbcommon said before the failure comes first.
        for (const std::string &line : m_library.take())
            warn(libraryWarning(m_layout, line));
        m_streams.err(failure.message);
        return failure.status;
    }

    void warn(const std::string &line)
    {
        m_log.write(line);
        ++m_warnings;
    }

    const Options &m_o;
    const Streams &m_streams;
    std::string m_root;
    std::string m_layout;
    keyconv::WarningLog m_log;
    LibraryLog m_library;
    int m_warnings = 0;

    std::optional<Input> m_keymap_input;
    std::optional<Input> m_compose_input;
    std::string m_compose_locale{DefaultComposeLocale};
    ContextPtr m_context;
    KeymapPtr m_keymap;
    ComposeTablePtr m_compose_table;
    WalkResult m_walk;
    ComposeResult m_compose;
};

} // namespace

Streams standardStreams()
{
    return Streams{[](std::string_view bytes) { return keyconv::posix::writeAll(STDOUT_FILENO, bytes); },
                   [](std::string_view bytes) {
                       keyconv::writeStandardError(keyconv::forStandardError(bytes));
                   }};
}

int runXkb2zmap(const std::vector<std::string> &args, const Streams &streams)
{
    const ParsedCommandLine parsed = parseCommandLine(args);
    if (!parsed.options) {
        streams.err("xkb2zmap: " + parsed.error + "\n" + UsageText);
        return StatusUsage;
    }
    const Options &o = *parsed.options;
    switch (o.action) {
    case Options::Action::Help:
        return streams.out(UsageText) ? StatusOk : StatusWriteFailed;
    case Options::Action::Version:
        return streams.out(keyconv::versionLine("xkb2zmap")) ? StatusOk : StatusWriteFailed;
    case Options::Action::List:
        return listLayouts(o.xkb_root.value_or(systemXkbRoot()), streams);
    case Options::Action::Convert:
        break;
    }
    Run run(o, streams);
    return run.convert();
}

} // namespace xkb2zmap
