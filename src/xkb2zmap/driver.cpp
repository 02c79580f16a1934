// The run sequence: arguments, inputs, output, names, compilation,
// conversion, warnings, writing. Every failure has its own status; the output
// is only replaced once everything has worked.
#include "driver.h"

#include <memory>
#include <optional>
#include <unistd.h>

#include "commandline.h"
#include "driver/safeoutput.h"
#include "platform/file.h"
#include "platform/posix.h"
#include "platform/warninglog.h"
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

    bool open()
    {
        file = std::make_unique<keyconv::InputFile>(name);
        return file->open();
    }
    bool read() { return file->readAll(text) && !file->hasError(); }
};

class Run {
public:
    Run(const Options &options, const Streams &streams)
        : m_o(options), m_streams(streams),
          m_root(options.xkb_root.value_or(systemXkbRoot())),
          m_layout(options.keymap_file ? options.layout
                                       : layoutDisplayName(options.layout, options.variant)),
          m_log([this](std::string_view line) { m_streams.err(std::string(line) + "\n"); })
    {
    }

    int convert()
    {
        if (!keyconv::path::isDirectory(m_root))
            return fail(StatusUnreadable, quoted("Could not read the XKB data in '", m_root, "'.\n"));

        // The inputs: the keymap file and the Compose file.
        std::optional<Input> keymap_input;
        if (m_o.keymap_file) {
            keymap_input.emplace(Input{*m_o.keymap_file, nullptr, {}});
            if (!keymap_input->open())
                return fail(StatusUnreadable, quoted("Could not read from '", *m_o.keymap_file, "'.\n"));
        }
        std::optional<Input> compose_input;
        std::string compose_locale(DefaultComposeLocale);
        switch (m_o.compose) {
        case Options::ComposeSource::None:
            break;
        case Options::ComposeSource::File:
            compose_input.emplace(Input{m_o.compose_file, nullptr, {}});
            break;
        case Options::ComposeSource::Locale:
            compose_locale = m_o.locale;
            if (const auto file = composeFileForLocale(systemLocaleDir(), m_o.locale))
                compose_input.emplace(Input{*file, nullptr, {}});
            else
                return fail(StatusUnreadable, quoted("No Compose file for locale '", m_o.locale, "'.\n"));
            break;
        case Options::ComposeSource::Default:
            if (const auto file = composeFileForLocale(systemLocaleDir(), DefaultComposeLocale)) {
                compose_input.emplace(Input{*file, nullptr, {}});
                // Missing locale data is no error when no locale was asked for.
                if (!compose_input->open())
                    compose_input.reset();
            }
            break;
        }
        if (compose_input && !compose_input->file && !compose_input->open())
            return fail(StatusUnreadable,
                        quoted("Could not read the Compose file '", compose_input->name, "'.\n"));

        keyconv::SafeOutput output(m_o.output);
        if (!output.open())
            return fail(StatusUnwritable, quoted("Could not write to '", m_o.output, "'.\n"));
        auto abandon = [&](Status status, const std::string &message) {
            output.abandon();
            return fail(status, message);
        };

        if (keymap_input && !keymap_input->read())
            return abandon(StatusUnreadable, quoted("Could not read from '", keymap_input->name, "'.\n"));
        if (compose_input && !compose_input->read())
            return abandon(StatusUnreadable,
                           quoted("Could not read the Compose file '", compose_input->name, "'.\n"));

        const LayoutNames names{m_o.model, m_o.layout, m_o.variant, m_o.options};
        if (!keymap_input) {
            std::vector<std::string> unknown;
            if (!validate(names, unknown))
                return abandon(StatusUnreadable, quoted("Could not read the XKB data in '", m_root, "'.\n"));
            if (!unknown.empty()) {
                std::string message;
                for (const std::string &u : unknown)
                    message += "xkb2zmap: " + u + "\n";
                return abandon(StatusUnknownNames, message);
            }
        }

        ContextPtr context = makeContext(m_root, m_library);
        if (!context)
            return abandon(StatusUnreadable, quoted("Could not read the XKB data in '", m_root, "'.\n"));
        KeymapPtr keymap = keymap_input ? compileText(context.get(), keymap_input->text)
                                        : compileNames(context.get(), names);
        if (!keymap) {
            std::string message;
            for (const std::string &line : m_library.take())
                message += "libxkbcommon: " + line + "\n";
            message += quoted(keymap_input ? "Could not compile keymap '" : "Could not compile layout '",
                              keymap_input ? keymap_input->name : m_layout, "'.\n");
            return abandon(StatusUnknownNames, message);
        }
        ComposeTablePtr compose_table;
        if (compose_input) {
            compose_table = loadComposeTable(context.get(), compose_input->text, compose_locale);
            if (!compose_table) {
                flushLibraryLog();
                return abandon(StatusUnreadable,
                               quoted("Could not read the Compose file '", compose_input->name, "'.\n"));
            }
        }

        const Conversion conversion = convertKeymap(keymap.get(), compose_table.get());
        flushLibraryLog();
        Unlisted unlisted;
        for (const Loss &loss : conversion.walk.losses) {
            if (loss.listed || m_o.verbose)
                warn(lossWarning(m_layout, loss));
            else
                ++unlisted.keysyms;
        }
        for (const auto &conflict : conversion.compose.conflicts)
            warn(conflictWarning(m_layout, conflict));
        unlisted.compose = conversion.compose.left_out;
        const std::string text = summary(m_layout, m_warnings, unlisted);
        if (!text.empty())
            m_streams.err(text);

        const auto &keymap_records = conversion.walk.keymap;
        const auto &compose_records = conversion.compose.rules;
        const bool written = output.write([&](keyconv::OutputFile &f) {
            return m_o.header ? keyconv::writeDefaultKeymapHeader(f, keymap_records, compose_records)
                              : keyconv::writeZmap(f, keymap_records, compose_records);
        });
        if (!written)
            return fail(StatusWriteFailed, "Generating the zmap failed.\n");
        output.close();
        return StatusOk;
    }

private:
    int fail(Status status, const std::string &message)
    {
        m_streams.err(message);
        return status;
    }

    void warn(const std::string &line)
    {
        m_log.write(line);
        ++m_warnings;
    }

    void flushLibraryLog()
    {
        for (const std::string &line : m_library.take())
            warn(libraryWarning(m_layout, line));
    }

    // Checks the names against the registry; false when it cannot be read.
    // Layouts marked exotic are read only when a name is not found without.
    bool validate(const LayoutNames &names, std::vector<std::string> &unknown)
    {
        LibraryLog log;
        auto registry = Registry::load(m_root, false, log);
        if (!registry)
            return false;
        unknown = unknownNames(*registry, names);
        if (!unknown.empty()) {
            registry = Registry::load(m_root, true, log);
            if (!registry)
                return false;
            unknown = unknownNames(*registry, names);
        }
        return true;
    }

    const Options &m_o;
    const Streams &m_streams;
    std::string m_root;
    std::string m_layout;
    keyconv::WarningLog m_log;
    LibraryLog m_library;
    int m_warnings = 0;
};

} // namespace

Streams standardStreams()
{
    return Streams{[](std::string_view bytes) { return keyconv::posix::writeAll(STDOUT_FILENO, bytes); },
                   [](std::string_view bytes) { keyconv::writeStandardError(bytes); }};
}

Conversion convertKeymap(xkb_keymap *keymap, xkb_compose_table *compose_table)
{
    Conversion c;
    c.walk = walkKeymap(keymap);
    c.compose = composeRules(compose_table, c.walk);
    return c;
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
        return streams.out("xkb2zmap " KEYCONV_VERSION "\n") ? StatusOk : StatusWriteFailed;
    case Options::Action::List:
        return listLayouts(o.xkb_root.value_or(systemXkbRoot()), streams);
    case Options::Action::Convert:
        break;
    }
    Run run(o, streams);
    return run.convert();
}

} // namespace xkb2zmap
