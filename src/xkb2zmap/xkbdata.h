// SPDX-License-Identifier: MIT
#pragma once
// Loading from the XKB data with nothing but the command line deciding the
// result: no environment variables, no per-user directories, only the XKB
// root given (the system's by default). libxkbcommon's log is collected here
// instead of going to standard error by itself.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <xkbcommon/xkbregistry.h>

#include "handles.h"

namespace xkb2zmap {

// The system's XKB data and X locale directories, fixed when the program is
// built.
std::string systemXkbRoot();
std::string systemLocaleDir();

// Lines that libxkbcommon logged, without their line ends.
class LibraryLog {
public:
    void add(std::string line) { m_lines.push_back(std::move(line)); }
    const std::vector<std::string> &lines() const { return m_lines; }
    std::vector<std::string> take() { return std::exchange(m_lines, {}); }

private:
    std::vector<std::string> m_lines;
};

// A context that reads nothing from the environment or the home directory,
// with `root` its only include directory and its log going to `log` (which
// must outlive it). Null when libxkbcommon cannot make one.
ContextPtr makeContext(const std::string &root, LibraryLog &log);

// The rules, models, layouts, variants and options that the XKB data lists.
class Registry {
public:
    struct Layout {
        std::string name;
        std::string variant; // empty for the layout itself
        std::string description;
        bool exotic = false; // listed only when exotic layouts are loaded
    };
    // A model or an option ("grp:alt_shift_toggle").
    struct Entry {
        std::string name;
        std::string description;
    };

    // Reads the evdev rules' registry under `root`; nullopt when it cannot
    // be read. `exotic` adds the layouts that the data marks as such. Its
    // messages are dropped.
    static std::optional<Registry> load(const std::string &root, bool exotic);

    // In the order of the registry.
    const std::vector<Layout> &layouts() const { return m_layouts; }
    const std::vector<Entry> &models() const { return m_models; }
    const std::vector<Entry> &options() const { return m_options; }

    bool hasModel(std::string_view name) const { return has(m_models, name); }
    bool hasOption(std::string_view name) const { return has(m_options, name); }
    bool hasLayout(std::string_view name, std::string_view variant) const;
    // The description of a pair; empty when the registry does not list it.
    std::string description(std::string_view name, std::string_view variant) const;

    // The registry as bytes, and back; nullopt for bytes that hold none.
    std::string encode() const;
    static std::optional<Registry> decode(std::string_view bytes);

private:
    static bool has(const std::vector<Entry> &list, std::string_view name);

    std::vector<Layout> m_layouts;
    std::vector<Entry> m_models;
    std::vector<Entry> m_options;
};

// What a keymap is compiled from.
struct LayoutNames {
    std::string model;
    std::string layout;
    std::string variant;
    std::string options; // separated by commas
};

// Where each name was read, for messages: "'/etc/default/keyboard', line
// 6: ". Empty for a name from the command line.
struct NameOrigins {
    std::string model;
    std::string layout;
    std::string variant;
    std::string options;
};

// The names that the registry does not know, each as a message: "unknown
// layout 'xx'", "unknown variant 'yy' of layout 'us'", "unknown model 'm'",
// "unknown option 'o'", each after its origin. A list of layouts ("de,us")
// is answered with the commands that convert each. Empty when all are
// known.
std::vector<std::string> unknownNames(const Registry &registry, const LayoutNames &names,
                                      const NameOrigins &origins = {});
// The same for the model and the options alone.
std::vector<std::string> unknownModelAndOptions(const Registry &registry, std::string_view model,
                                                std::string_view options,
                                                const NameOrigins &origins = {});

// True when the layout and variant are written as the names of XKB layouts
// are (letters, digits, "_" and "-"), so that a compile can only find them
// as files in the symbols directory; false for a list of layouts ("us,de"),
// a path or anything else, which only the registry can answer.
bool plainLayoutNames(const LayoutNames &names);

// Compiles a keymap from names the registry knows (evdev rules), or from
// the text of a keymap file; null when libxkbcommon cannot compile it.
KeymapPtr compileNames(xkb_context *context, const LayoutNames &names);
KeymapPtr compileText(xkb_context *context, std::string_view text);

// The Compose file of `locale` under `locale_dir`, resolved through the
// directory's locale.alias and compose.dir; nullopt when it names none.
std::optional<std::string> composeFileForLocale(const std::string &locale_dir,
                                                std::string_view locale);

// Parses the text of a Compose file; null when libxkbcommon cannot.
// `locale` is what its include lines that name the locale stand for.
ComposeTablePtr loadComposeTable(xkb_context *context, std::string_view text,
                                 const std::string &locale);

} // namespace xkb2zmap
