// SPDX-License-Identifier: MIT
// The run sequence, in keyconv's order: arguments, inputs, output, reading,
// warning summary, writing. Every failure has its own status; the output is
// only replaced once everything has worked.
#include "driver.h"

#include <memory>
#include <new>
#include <optional>
#include <unistd.h>

#include "commandline.h"
#include "keymapsearch.h"
#include "model/mappingtable.h"
#include "platform/file.h"
#include "platform/posix.h"
#include "platform/safeoutput.h"
#include "platform/standarderror.h"
#include "reader/keymapreader.h"
#include "symbols.h"
#include "version.h"
#include "writers/headerwriter.h"
#include "writers/zmapwriter.h"

namespace kmap2zmap {

namespace {

// "-" stands for the standard streams, under the names the system gives
// them; includes of standard input are looked for in the working directory.
std::string fileName(const std::string &arg, const char *standard)
{
    return arg == "-" ? standard : arg;
}

std::string quoted(std::string_view before, std::string_view name, std::string_view after)
{
    return std::string(before) + std::string(keyconv::upToNul(name)) + std::string(after);
}

// Runs one step; running out of memory in it is that step's failure.
template <typename Step> bool attempt(Step step)
{
    // Only std::bad_alloc is turned into a false result. Any other exception passes out of this
    // function.
    try {
        return step();
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Opens an input: the file of that name, or a keymap of that bare name.
std::unique_ptr<keyconv::InputFile> openInput(const std::string &arg,
                                              const std::vector<std::string> &keymap_dirs)
{
    // The argument is tried as a path first. Only when that fails to open is it looked up as a
    // bare keymap name, so a file "de" in the working directory is used before any de.kmap.gz.
    auto in = std::make_unique<keyconv::InputFile>(fileName(arg, "/dev/stdin"));
    if (in->open())
        return in;
    if (const auto found = findKeymap(arg, keymap_dirs)) {
        in = std::make_unique<keyconv::InputFile>(*found);
        if (in->open())
            return in;
    }
    return nullptr;
}

// One resolver serves every run. The reader gets it by address through rules.symbols, and file
// scope keeps it alive as long as any reader.
const ConsoleSymbols console_symbols;

} // namespace

Streams standardStreams(bool output_open)
{
    return Streams{[output_open](std::string_view bytes) {
                       // When standard output was closed at start, nothing is written and false
                       // comes back, so --help, --version or an output "-" ends with a write
                       // failure.
                       return output_open && keyconv::posix::writeAll(STDOUT_FILENO, bytes);
                   },
                   [](std::string_view bytes) { keyconv::writeStandardError(bytes); }, keyconv::WarningLog(),
                   output_open};
}

int runKmap2zmap(const std::vector<std::string> &args, const Streams &streams,
                 const std::vector<std::string> &keymap_dirs)
{
    const ParsedCommandLine parsed = parseCommandLine(args);
    if (!parsed.options) {
        // A usage error prints the reason followed by the whole usage text, and the status is 1.
        streams.err("kmap2zmap: " + parsed.error + "\n" + UsageText);
        return StatusUsage;
    }
    const Options &o = *parsed.options;
    switch (o.action) {
    case Options::Action::Help:
    case Options::Action::Version:
        // --help and --version need no inputs. Failing to write them is status 5, not 0.
        if (streams.out(o.action == Options::Action::Help ? std::string(UsageText)
                                                           : keyconv::versionLine("kmap2zmap")))
            return StatusOk;
        streams.err("kmap2zmap: cannot write to standard output\n");
        return StatusWriteFailed;
    case Options::Action::Convert:
        break;
    }

    std::vector<std::unique_ptr<keyconv::InputFile>> inputs;
    for (const std::string &arg : o.inputs) {
        // Every input is opened before the output, so an unreadable input stops the run before any
        // output is created. emplace_back stores the pointer even when it is null, and the step
        // reports whether it is not null.
        if (!attempt([&] { return inputs.emplace_back(openInput(arg, keymap_dirs)) != nullptr; })) {
            streams.err(quoted("Could not read from '", arg, "'.\n"));
            return StatusUnreadable;
        }
    }

    // An output that the run created and does not complete is removed when
    // `output` goes, on every path out of this function.
    std::optional<keyconv::SafeOutput> output;
    // An output "-" while standard output is closed fails here, before anything is opened.
    if ((o.output == "-" && !streams.output_open)
        || !attempt([&] { return output.emplace(fileName(o.output, "/dev/stdout")).open(); })) {
        output.reset();
        streams.err(quoted("Could not write to '", o.output, "'.\n"));
        return StatusUnwritable;
    }

    keyconv::MappingTable keymap;
    std::vector<ZKeyboardMap::Composing> keycompose;
    int32_t warnings = 0;
    std::unique_ptr<keyconv::KeymapReader> reader;
    // Declared outside the step so that, after a failure, it still names the input that was being
    // read.
    std::size_t reading = 0;
    const bool parsed_all = attempt([&] {
        keyconv::ReaderRules rules;
        rules.symbols = &console_symbols;
        rules.number = keyconv::toConsoleNumber;
        rules.console = true;
        // The -I directories are searched before the system's include directories. --quiet
        // overrides --verbose.
        rules.include_dirs = o.include_dirs;
        const std::vector<std::string> system = systemIncludeDirs(keymap_dirs);
        rules.include_dirs.insert(rules.include_dirs.end(), system.begin(), system.end());
        rules.quiet = o.quiet;
        rules.verbose = o.verbose && !o.quiet;
        reader = std::make_unique<keyconv::KeymapReader>(keymap, keycompose, warnings,
                                                          streams.warnings, std::move(rules));
        for (; reading < inputs.size(); ++reading)
            if (!reader->read(*inputs[reading]))
                return false;
        reader->finish(o.default_compose);
        return true;
    });
    if (!parsed_all) {
        // When the failure came after the loop, in finish, `reading` equals inputs.size(), and the
        // last input named on the command line is reported.
        const std::string name = reading < inputs.size() ? inputs[reading]->fileName() : o.inputs.back();
        reader.reset();
        // The output is abandoned rather than written, so an existing file is not replaced. The
        // status is 4.
        output->abandon();
        streams.err(quoted("Parsing kmap '", name, "' failed.\n"));
        return StatusNoKeys;
    }

    // The summary of left-out console actions is silenced by --quiet, but the warning count below
    // is printed even then.
    if (const int32_t left_out = reader->consoleOnlyCount(); left_out != 0 && !o.quiet) {
        streams.err("Left out " + std::to_string(left_out)
                    + " console-only action(s), which no handler uses"
                    + (o.verbose ? ".\n" : " (--verbose lists them).\n"));
    }
    if (warnings != 0) {
        streams.err("\nParsing the specified keymap(s) produced " + std::to_string(warnings)
                    + " warning(s).\nYour generated zmap might not be complete.\n");
    }
    // --strict is checked after the summaries are printed, so the warnings that led to the refusal
    // are still shown.
    if (o.strict && reader->lossCount() != 0) {
        output->abandon();
        streams.err("kmap2zmap: " + std::to_string(reader->lossCount())
                    + " warning(s) lose characters; --strict writes no zmap.\n");
        return StatusNoKeys;
    }

    // --header picks the writer. Both write the same mapping records and compose table.
    const bool written = attempt([&] {
        return output->write([&](keyconv::OutputFile &f) {
            return o.header ? keyconv::writeDefaultKeymapHeader(f, keymap.records(), keycompose)
                            : keyconv::writeZmap(f, keymap.records(), keycompose);
        });
    });
    if (!written) {
        streams.err("Generating the zmap failed.\n");
        return StatusWriteFailed;
    }
    // Reached only when reading and writing have both worked.
    for (auto &in : inputs)
        in->close();
    output->close();
    return StatusOk;
}

} // namespace kmap2zmap
