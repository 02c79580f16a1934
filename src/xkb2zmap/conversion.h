// SPDX-License-Identifier: MIT
#pragma once
// Converting one layout: names checked where needed, the keymap compiled,
// walked, its compose rules found, its warnings worded. This is the work
// that calls libxkbcommon, so it runs in a child process (isolation.h); its
// result crosses back to the parent as bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboardmap.h"
#include "platform/file.h"
#include "status.h"
#include "warnings.h"
#include "xkbdata.h"

namespace xkb2zmap {

// Compose rules come from this text, the includes already in place.
struct ComposeInput {
    ComposeInput(std::string text, std::string name, std::string locale, bool required);
    // The default Compose file of a run of one layout, open but not read:
    // it is read (in the child, with its includes from `locale_dir`) only
    // for a keymap with a dead key or a Compose key, so that a layout
    // without either does not read half a megabyte for nothing.
    ComposeInput(keyconv::FileDescriptor file, std::string name, std::string locale, std::string locale_dir);

    // Reads the file of an input made from one, once; false, with the
    // message line in `failure`, when it cannot be read. Includes left out
    // are added to `warnings`.
    bool read(std::vector<std::string> &warnings, std::string &failure) const;
    // The text (empty for a file not read yet).
    const std::string &text() const { return m_text; }

    std::string name;   // the file, for messages
    std::string locale; // the locale the text belongs to
    // A Compose file named on the command line must parse for every layout;
    // the default one is parsed only for a layout that can start a sequence.
    bool required = false;
    // Each line of the text: where it ends (after its line end), and the
    // keysym it starts with, as libxkbcommon reads it (a name in angle
    // brackets after blanks); NoSymbol for a line that starts otherwise.
    // Worked out on the first call: a batch does it once, before its
    // conversions, a single run only for a layout that needs it.
    struct Line {
        uint32_t end;
        xkb_keysym_t first;
    };
    const std::vector<Line> &lines() const;

private:
    mutable std::string m_text;
    mutable keyconv::FileDescriptor m_file;
    std::string m_locale_dir;
    mutable std::vector<Line> m_lines;
    mutable bool m_indexed = false;
};

struct Job {
    std::string root;    // the XKB data
    std::string display; // how messages name the layout
    // A keymap file's text, compiled instead of `names`; its name for the
    // message when it does not compile.
    std::optional<std::string> keymap_text;
    std::string keymap_name;
    LayoutNames names;
    // Where the names were read, when not from the command line.
    NameOrigins origins;
    // The model and options were given: libxkbcommon ignores unknown ones,
    // so the registry checks them first.
    bool check_model_and_options = false;
    bool verbose = false;
    const ComposeInput *compose = nullptr; // null: no compose rules
};

struct Conversion {
    Status status = StatusOk;
    // Warning lines, without line ends, in the order they arose; on a
    // failure the library's messages before the closing message.
    std::vector<std::string> warnings;
    // The closing message of a failure, ending in a line end.
    std::string message;
    std::vector<ZKeyboardMap::Mapping> keymap;
    std::vector<ZKeyboardMap::Composing> compose;
    Unlisted unlisted;

    std::string encode() const;
    // nullopt for bytes that hold no conversion.
    static std::optional<Conversion> decode(std::string_view bytes);
};

Conversion convertLayout(const Job &job);

// The lines of a Compose text that libxkbcommon needs for sequences that
// start with one of `starts` (sorted): a line that starts with another
// keysym becomes empty, every other line stays. The rules found from the
// result are those found from the whole text; parsing it costs a fraction.
std::string sequencesStartingWith(const ComposeInput &input, const std::vector<xkb_keysym_t> &starts);

} // namespace xkb2zmap
