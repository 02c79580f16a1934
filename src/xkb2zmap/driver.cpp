// SPDX-License-Identifier: MIT
// The run sequence of one layout: arguments, inputs, output, conversion in a
// child process, warnings, writing. Every failure has its own status; the
// output is only replaced once everything has worked.
#include "driver.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

#include "batch.h"
#include "commandline.h"
#include "inputs.h"
#include "keyboardfile.h"
#include "platform/posix.h"
#include "platform/standarderror.h"
#include "steps.h"
#include "version.h"

namespace xkb2zmap {

namespace {

int list(const Options &o, const Streams &streams)
{
    const std::string root = xkbRoot(o);
    // The registry is loaded in a child process. A failure comes back as a Failure, which is
    // reported, and its status becomes the exit status.
    auto loaded = loadRegistryIsolated(root, false, o.time_limit);
    if (const auto *failure = std::get_if<Failure>(&loaded)) {
        Reporter(streams).failure(*failure);
        return failure->status;
    }
    const Registry &registry = std::get<Registry>(loaded);
    std::string text;
    switch (o.listing) {
    case Options::Listing::Layouts:
        for (const Registry::Layout &l : registry.layouts())
            text += tsvField(l.name) + "\t" + tsvField(l.variant) + "\t" + tsvField(l.description) + "\n";
        break;
    case Options::Listing::Models:
    case Options::Listing::Options:
        // Models and options share one loop; the conditional picks which registry list it walks.
        for (const Registry::Entry &e :
             o.listing == Options::Listing::Models ? registry.models() : registry.options())
            text += tsvField(e.name) + "\t" + tsvField(e.description) + "\n";
        break;
    }
    // The whole listing goes out in one write, and a write that is not taken gives
    // StatusWriteFailed.
    return streams.out(text) ? StatusOk : StatusWriteFailed;
}

// Runs one conversion of a layout or keymap file from its Options. systemRun builds one from names
// read in a keyboard configuration and passes where each name was read as `origins`.
class SingleRun {
public:
    // m_what is built from m_display, so m_display must stay declared before m_what: members are
    // initialized in declaration order, not in the order written here. With a keymap file, the
    // layout option as given names it in messages.
    SingleRun(const Options &options, const Streams &streams, NameOrigins origins = {})
        : m_o(options), m_report(streams), m_origins(std::move(origins)),
          m_display(options.keymap_file ? options.layout : layoutDisplayName(options.layout, options.variant)),
          m_what(options.keymap_file ? quotedName("Could not compile keymap '", *options.keymap_file, "'")
                                     : quotedName("Could not compile layout '", m_display, "'"))
    {
    }

    int run()
    {
        try {
            // convert returns the exit status itself; only bad_alloc is caught here.
            return convert();
        } catch (const std::bad_alloc &) {
            // The output, if this run made it, went with the stack. The
            // message takes no memory.
            m_report.text(m_what);
            m_report.text(": out of memory.\n");
            return StatusUnknownNames;
        }
    }

private:
    int convert()
    {
        const std::string root = xkbRoot(m_o);
        // The XKB root is checked before any file is opened, so a wrong root fails with nothing
        // open.
        if (auto failure = checkXkbRoot(root))
            return fail(*failure);
        // The inputs are opened before the output, and read after it.
        keyconv::FileDescriptor keymap;
        if (m_o.keymap_file) {
            // The file is only opened here; its text is read after the output is open.
            // RegularOrFifo lets a named pipe serve as the keymap file.
            keymap = keyconv::openForReading(*m_o.keymap_file, keyconv::OpenKind::RegularOrFifo);
            if (!keymap.valid())
                return fail(unreadableKeymap("."));
        }
        // The Compose file is opened now and read further down by compose.read(), after the keymap
        // text. Its warnings are reported before the conversion starts.
        ComposeSourceFile compose(m_o);
        if (auto failure = compose.open())
            return fail(*failure);
        // The output is opened last, so an input that cannot be opened fails before the output is
        // opened.
        keyconv::SafeOutput output(m_o.output);
        if (!output.open())
            return fail(unwritable(m_o.output));

        Job job;
        job.root = root;
        job.display = m_display;
        job.names = LayoutNames{m_o.model, m_o.layout, m_o.variant, m_o.options};
        job.origins = m_origins;
        // A model or options named on the command line are checked against the registry, because
        // libxkbcommon ignores unknown ones. A model left unset with no options skips that check.
        job.check_model_and_options = m_o.model_given || !m_o.options.empty();
        job.verbose = m_o.verbose;
        if (m_o.keymap_file) {
            job.keymap_name = *m_o.keymap_file;
            job.keymap_text.emplace();
            // The keymap text is read into the job itself, at most InputSizeLimit bytes. A larger
            // file fails with its own message instead of being cut short.
            switch (readBounded(keymap.get(), InputSizeLimit, *job.keymap_text)) {
            case ReadEnd::Complete:
                break;
            case ReadEnd::Failed:
                return fail(unreadableKeymap("."));
            case ReadEnd::TooLarge:
                return fail(unreadableKeymap(": more than 16 MiB."));
            }
            // The descriptor is closed once its text is in the job, before the child process
            // starts.
            keymap.reset();
        }
        if (auto failure = compose.read())
            return fail(*failure);
        for (const std::string &line : compose.warnings())
            m_report.warning(line);
        // The job only points at the ComposeInput held by `compose`, which lives until this run
        // ends.
        job.compose = compose.input();

        // The conversion runs in a child process under the time limit. On failure, failure(c)
        // reports the library's warning lines and the closing message, and the output is left
        // unwritten.
        Conversion c = convertIsolated(job, m_what, m_o.time_limit);
        if (c.status != StatusOk) {
            m_report.failure(c);
            return c.status;
        }
        for (const std::string &line : c.warnings)
            m_report.warning(line);
        // The summary counts both kinds of warning: for example, 2 left-out includes and 3
        // conversion warnings give 5.
        const int warnings = int(compose.warnings().size() + c.warnings.size());
        if (const std::string text = summary(m_display, warnings, c.unlisted); !text.empty())
            m_report.text(text);
        if (!writeOutput(output, c, m_o.header))
            return fail(writeFailed(output));
        // This is reached only after writeOutput succeeded; every earlier return leaves the output
        // without close().
        output.close();
        return StatusOk;
    }

    // The message for a keymap file that cannot be opened or read. For example, `why` ": more than
    // 16 MiB." gives "Could not read from 'FILE': more than 16 MiB.\n".
    Failure unreadableKeymap(std::string_view why) const
    {
        return {StatusUnreadable, quotedName("Could not read from '", *m_o.keymap_file, "'") + std::string(why) + "\n"};
    }

    // Reports the failure and hands its status back as the exit status, so each kind of failure
    // keeps its own status.
    int fail(const Failure &failure) const
    {
        m_report.failure(failure);
        return failure.status;
    }

    const Options &m_o;
    Reporter m_report;
    NameOrigins m_origins;
    std::string m_display;
    std::string m_what;
};

// --system: the names from the keyboard configuration, then the run of one
// layout with them, as if they had been given on the command line.
int systemRun(const Options &given, const Streams &streams)
{
    // runXkb2zmap calls this only when keyboard_file is set, so the dereference holds.
    const std::string &file = *given.keyboard_file;
    const Reporter report(streams);
    const auto fail = [&](Status status, std::string message) {
        report.failure(Failure{status, std::move(message), true});
        return status;
    };
    const keyconv::FileDescriptor fd = keyconv::openForReading(file, keyconv::OpenKind::RegularOrFifo);
    std::string text;
    // A failed open gives the system's reason after the name; a failed read and an oversized file
    // each get a message of their own.
    if (!fd.valid())
        return fail(StatusUnreadable, quotedName("Could not read the keyboard configuration '", file, "': ")
                                          + std::strerror(errno) + ".\n");
    switch (readBounded(fd.get(), InputSizeLimit, text)) {
    case ReadEnd::Complete:
        break;
    case ReadEnd::Failed:
        return fail(StatusUnreadable, quotedName("Could not read the keyboard configuration '", file, "'.\n"));
    case ReadEnd::TooLarge:
        return fail(StatusUnreadable,
                    quotedName("Could not read the keyboard configuration '", file, "': more than 16 MiB.\n"));
    }
    // parsed.settings is empty on a malformed file, with parsed.line and parsed.error saying where
    // and what.
    const KeyboardFileParse parsed = parseKeyboardFile(text);
    // "'FILE', line N: ", before what is wrong with the line.
    const auto place = [&](std::size_t line) {
        return quotedName("'", file, "'") + (line ? ", line " + std::to_string(line) : "") + ": ";
    };
    const auto where = [&](std::size_t line) { return "xkb2zmap: " + place(line); };
    if (!parsed.settings)
        return fail(StatusUnknownNames, where(parsed.line) + parsed.error + "\n");
    const KeyboardSettings &s = *parsed.settings;
    // A line number of 0 means the file has no XKBLAYOUT line; a line that is present but empty is
    // the next case, with its own message.
    if (s.layout.line == 0)
        return fail(StatusUnknownNames, where(0) + "no XKBLAYOUT: the file names no layout\n");
    if (s.layout.text.empty())
        return fail(StatusUnknownNames, where(s.layout.line) + "XKBLAYOUT is empty: the file names no layout\n");

    Options o = given;
    // A file without XKBMODEL keeps the command line's model. Options are always taken from the
    // file, so they are empty when it has no XKBOPTIONS.
    o.model = s.model.line ? s.model.text : o.model;
    o.model_given = true; // checked against the registry, to name the line when unknown
    o.options = s.options.text;
    // The file's layouts and variants come as lists; only the first pair is converted by this run.
    const std::vector<LayoutName> layouts = layoutList(s.layout.text, s.variant.text);
    o.layout = layouts.front().layout;
    o.variant = layouts.front().variant;
    // Each origin names the file and the line the name came from. A variant without an XKBVARIANT
    // line points at the XKBLAYOUT line.
    NameOrigins origins{place(s.model.line), place(s.layout.line),
                        place(s.variant.line ? s.variant.line : s.layout.line), place(s.options.line)};
    if (layouts.size() > 1) {
        // A zmap has no layout groups: the first layout is the one a
        // console starts with.
        std::string note = where(s.layout.line) + std::to_string(layouts.size())
                           + " layouts, and a zmap holds one: converting the first, "
                           + quotedName("'", layoutDisplayName(o.layout, o.variant), "'")
                           + ". The others, each on its own:\n";
        const LayoutNames names{o.model, o.layout, o.variant, o.options};
        // Every further layout gets a command line of its own, with the same model and options.
        for (std::size_t i = 1; i < layouts.size(); ++i)
            note += "  " + commandFor(names, layouts[i]) + "\n";
        report.text(note);
    }
    // From here the run goes as for names given on the command line, with `origins` passed along
    // so its messages can say where each name was read.
    return SingleRun(o, streams, std::move(origins)).run();
}

} // namespace

// `out` takes bytes only when standard output was open at start; otherwise it returns false, and
// callers turn that into StatusWriteFailed. `err` escapes its bytes through forStandardError,
// while `progress` writes them unchanged.
Streams standardStreams(bool output_open)
{
    return Streams{[output_open](std::string_view bytes) {
                       return output_open
                              && keyconv::posix::writeAll(STDOUT_FILENO, keyconv::forStandardOutput(bytes));
                   },
                   [](std::string_view bytes) {
                       keyconv::writeStandardError(keyconv::forStandardError(bytes));
                   },
                   keyconv::standardErrorIsTerminal(),
                   [](std::string_view bytes) { keyconv::writeStandardError(bytes); }};
}

int runXkb2zmap(const std::vector<std::string> &args, const Streams &streams)
{
    try {
        // Help, version and listing text go to `out`. A command line that does not parse gets its
        // reason and the usage text on `err`, with StatusUsage.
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
            return list(o, streams);
        case Options::Action::Batch:
            return runBatch(o, streams);
        case Options::Action::Convert:
            break;
        }
        // With a keyboard configuration file, systemRun reads the names from it and then makes the
        // same single run.
        if (o.keyboard_file)
            return systemRun(o, streams);
        return SingleRun(o, streams).run();
    } catch (const std::bad_alloc &) {
        streams.err("xkb2zmap: out of memory\n");
        return StatusUnknownNames;
    }
}

} // namespace xkb2zmap
