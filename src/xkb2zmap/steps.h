// SPDX-License-Identifier: MIT
#pragma once
// The steps that a run of one layout and a run of many share: the Compose
// source, the conversion in a child process, the messages and the output.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commandline.h"
#include "conversion.h"
#include "driver.h"
#include "isolation.h"
#include "platform/file.h"
#include "platform/safeoutput.h"

namespace xkb2zmap {

// A failure that ends a run (or one layout of a batch): its status and its
// closing message. A message that quotes the contents of a file is escaped
// like a warning on a terminal; one that quotes the command line is not.
struct Failure {
    Status status;
    std::string message; // ends in a line end
    bool quotes_input = false;
};

// The messages of a run on standard error.
class Reporter {
public:
    explicit Reporter(const Streams &streams) : m_streams(streams) {}
    // A warning line, given without its line end.
    void warning(std::string_view line) const;
    void failure(const Failure &failure) const;
    // Warnings and closing message of a failed conversion.
    void failure(const Conversion &conversion) const;
    // Text as it is.
    void text(std::string_view text) const { m_streams.err(text); }

private:
    const Streams &m_streams;
};

// The Compose file of a run: opened before the output, read after it.
class ComposeSourceFile {
public:
    explicit ComposeSourceFile(const Options &options);
    std::optional<Failure> open();
    std::optional<Failure> read();
    // Null when no compose rules are written.
    const ComposeInput *input() const { return m_input ? &*m_input : nullptr; }
    // Includes left out, as warning lines.
    const std::vector<std::string> &warnings() const { return m_warnings; }

private:
    Failure unreadable() const;

    const Options &m_options;
    std::string m_locale_dir;
    std::string m_name;
    std::string m_locale;
    bool m_required = false;
    keyconv::FileDescriptor m_file;
    std::optional<ComposeInput> m_input;
    std::vector<std::string> m_warnings;
};

// The XKB data directory of a run.
std::string xkbRoot(const Options &options);
std::optional<Failure> checkXkbRoot(const std::string &root);

// Converts in a child process (isolation.h). A child that does not finish
// gives a failed conversion (status 4) whose message is `what` and the
// reason: "Could not compile layout 'de': the XKB compiler crashed.".
Conversion convertIsolated(const Job &job, const std::string &what, unsigned seconds);

// The limits of a conversion in a child, each pair of a batch.
ChildLimits conversionLimits(unsigned seconds);
// The conversion a child handed back (Conversion::encode()), or the failed
// conversion that convertIsolated() gives when there is none.
Conversion conversionFrom(ChildOutcome outcome, const std::string &what, const ChildLimits &limits);

// Reads the registry (Registry::load) in a child process: the registry,
// status 2 when it cannot be read, status 4 when the child did not finish.
std::variant<Registry, Failure> loadRegistryIsolated(const std::string &root, bool exotic, unsigned seconds);

// A field of a tab-separated row: tabs and line ends become spaces.
std::string tsvField(std::string_view text);

// Writes the records of `conversion` as a zmap or, with `header`, as the
// default keymap header; false when writing failed or ran out of memory.
bool writeOutput(keyconv::SafeOutput &output, const Conversion &conversion, bool header);

// "Could not write to 'NAME'." and "Generating the zmap failed.", the
// latter after what `output` has to add (why it could not be written in
// place, or that its old bytes could not be put back).
Failure unwritable(std::string_view name);
Failure writeFailed(const keyconv::SafeOutput &output);

// What to name a layout in messages.
std::string quotedName(std::string_view before, std::string_view name, std::string_view after);

} // namespace xkb2zmap
