// SPDX-License-Identifier: MIT
// Contexts, the registry, keymap compilation and Compose files.
#include "xkbdata.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <memory>

#include "inputs.h"
#include "keyboardfile.h"
#include "platform/file.h"
#include "transfer.h"

namespace xkb2zmap {

namespace {

bool hasNul(std::string_view s)
{
    return s.find('\0') != std::string_view::npos;
}

std::string formatLogLine(const char *format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0)
        return {};
    std::string line(static_cast<std::size_t>(size) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, args);
    line.resize(static_cast<std::size_t>(size));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

void logToCollector(xkb_context *context, xkb_log_level, const char *format, va_list args)
{
    if (auto *log = static_cast<LibraryLog *>(xkb_context_get_user_data(context)))
        log->add(formatLogLine(format, args));
}

// The registry's messages are not shown: it is only asked for names, and a
// registry that cannot be read is an error of its own. (Without a log
// function of its own, it would write them to standard error.)
void dropRegistryLog(rxkb_context *, rxkb_log_level, const char *, va_list) {}

std::vector<std::string> splitOptions(std::string_view list)
{
    std::vector<std::string> out;
    if (list.empty())
        return out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        out.emplace_back(list.substr(start, comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// The words of a line of locale.alias or compose.dir: the first ends at
// white space or a colon, the second is what follows.
bool twoWords(std::string_view line, std::string_view &first, std::string_view &second)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t i = 0;
    while (i < line.size() && blank(line[i]))
        ++i;
    // Blank lines, and lines whose first nonblank character is '#', have no words.
    if (i == line.size() || line[i] == '#')
        return false;
    const std::size_t start = i;
    while (i < line.size() && !blank(line[i]) && line[i] != ':')
        ++i;
    // For "a/b: c" the first word is "a/b", the colon is skipped and the second word is "c";
    // anything after the second word is ignored.
    first = line.substr(start, i - start);
    if (i < line.size() && line[i] == ':')
        ++i;
    while (i < line.size() && blank(line[i]))
        ++i;
    const std::size_t second_start = i;
    while (i < line.size() && !blank(line[i]))
        ++i;
    second = line.substr(second_start, i - second_start);
    // Both words must be there, so "name:" with nothing after it never matches.
    return !first.empty() && !second.empty();
}

// The second word of the first line of `file` whose first word (for
// locale.alias) or second word (for compose.dir) is `key`.
std::optional<std::string> lookUp(const std::string &file, std::string_view key, bool by_second)
{
    // Regular files only, read up to a bound: a named pipe or a device in
    // the locale directory could hold the run or fill its memory.
    const keyconv::FileDescriptor fd = keyconv::openForReading(file, keyconv::OpenKind::RegularOrFifo);
    // The lookup gives nothing, as if the key were absent, in three cases: the descriptor is
    // invalid, regularFileSize gives nothing, or the bounded read does not reach the end.
    std::string text;
    if (!fd.valid() || !keyconv::regularFileSize(fd.get())
        || readBounded(fd.get(), InputSizeLimit, text) != ReadEnd::Complete)
        return std::nullopt;
    for (std::size_t start = 0; start < text.size();) {
        // A last line without a newline ends at the end of the text; start then passes the size,
        // which ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        std::string_view first, second;
        if (!twoWords(line, first, second))
            continue;
        // The first matching line wins; in compose.dir the file name is the first word and the
        // locale the second.
        if (by_second ? second == key : first == key)
            return std::string(by_second ? first : second);
    }
    return std::nullopt;
}

} // namespace

std::string systemXkbRoot()
{
    return XKB2ZMAP_XKB_ROOT;
}

std::string systemLocaleDir()
{
    return XKB2ZMAP_LOCALE_DIR;
}

ContextPtr makeContext(const std::string &root, LibraryLog &log)
{
    // No default include paths and no names from the environment, so only root and the given names
    // shape the keymap.
    ContextPtr context(xkb_context_new(
        xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    if (!context)
        return context;
    // The log settings come from the environment until they are set here.
    xkb_context_set_user_data(context.get(), &log);
    // The context keeps a pointer to log, so log must outlive it; every error-level message from
    // here on is formatted into it.
    xkb_context_set_log_fn(context.get(), logToCollector);
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_ERROR);
    xkb_context_set_log_verbosity(context.get(), 0);
    // Nothing can be compiled without root in the include path, so a root with a NUL, or one
    // libxkbcommon refuses, gives no context; ContextPtr frees the one made.
    if (hasNul(root) || !xkb_context_include_path_append(context.get(), root.c_str()))
        return nullptr;
    return context;
}

namespace {

// libxkbregistry brings libxml2 and ICU with it: loading them was most of
// the start-up of every run, and made every child process a larger one to
// fork, though only the registry needs them. So it is opened when the
// registry is read (in a child process) and not linked at all.
struct RegistryLibrary {
    decltype(&rxkb_context_new) context_new = nullptr;
    decltype(&rxkb_context_unref) context_unref = nullptr;
    decltype(&rxkb_context_set_log_fn) set_log_fn = nullptr;
    decltype(&rxkb_context_set_log_level) set_log_level = nullptr;
    decltype(&rxkb_context_include_path_append) include_path_append = nullptr;
    decltype(&rxkb_context_parse) parse = nullptr;
    decltype(&rxkb_model_first) model_first = nullptr;
    decltype(&rxkb_model_next) model_next = nullptr;
    decltype(&rxkb_model_get_name) model_name = nullptr;
    decltype(&rxkb_model_get_description) model_description = nullptr;
    decltype(&rxkb_layout_first) layout_first = nullptr;
    decltype(&rxkb_layout_next) layout_next = nullptr;
    decltype(&rxkb_layout_get_name) layout_name = nullptr;
    decltype(&rxkb_layout_get_variant) layout_variant = nullptr;
    decltype(&rxkb_layout_get_description) layout_description = nullptr;
    decltype(&rxkb_layout_get_popularity) layout_popularity = nullptr;
    decltype(&rxkb_option_group_first) group_first = nullptr;
    decltype(&rxkb_option_group_next) group_next = nullptr;
    decltype(&rxkb_option_first) option_first = nullptr;
    decltype(&rxkb_option_next) option_next = nullptr;
    decltype(&rxkb_option_get_name) option_name = nullptr;
    decltype(&rxkb_option_get_description) option_description = nullptr;

    // Opens the library (it stays loaded); false when it or a function is
    // missing.
    bool open()
    {
        // RTLD_LOCAL keeps the symbols out of the global namespace, and RTLD_NODELETE keeps the
        // library loaded. The handle is never closed, so the function pointers stay valid.
        void *handle = ::dlopen(XKB2ZMAP_REGISTRY_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle)
            return false;
        // A function pointer from dlsym's object pointer, by its bytes.
        const auto get = [handle](const char *name, auto &function) {
            void *symbol = ::dlsym(handle, name);
            static_assert(sizeof symbol == sizeof function);
            // Copying the bytes avoids casting an object pointer to a function pointer; the
            // static_assert checks that both have the same size.
            std::memcpy(&function, &symbol, sizeof function);
            return symbol != nullptr;
        };
        // The && chain stops at the first missing symbol, leaving that pointer and every later one
        // null.
        return get("rxkb_context_new", context_new) && get("rxkb_context_unref", context_unref)
               && get("rxkb_context_set_log_fn", set_log_fn)
               && get("rxkb_context_set_log_level", set_log_level)
               && get("rxkb_context_include_path_append", include_path_append)
               && get("rxkb_context_parse", parse) && get("rxkb_model_first", model_first)
               && get("rxkb_model_next", model_next) && get("rxkb_model_get_name", model_name)
               && get("rxkb_model_get_description", model_description) && get("rxkb_layout_first", layout_first)
               && get("rxkb_layout_next", layout_next) && get("rxkb_layout_get_name", layout_name)
               && get("rxkb_layout_get_variant", layout_variant)
               && get("rxkb_layout_get_description", layout_description)
               && get("rxkb_layout_get_popularity", layout_popularity)
               && get("rxkb_option_group_first", group_first) && get("rxkb_option_group_next", group_next)
               && get("rxkb_option_first", option_first) && get("rxkb_option_next", option_next)
               && get("rxkb_option_get_name", option_name)
               && get("rxkb_option_get_description", option_description);
    }
};

} // namespace

std::optional<Registry> Registry::load(const std::string &root, bool exotic)
{
    RegistryLibrary rxkb;
    // A root with a NUL would be cut short by c_str(). A library that cannot be opened or lacks a
    // function gives no registry, as a failed parse does.
    if (hasNul(root) || !rxkb.open())
        return std::nullopt;
    const auto flags = rxkb_context_flags(RXKB_CONTEXT_NO_DEFAULT_INCLUDES
                                          | (exotic ? RXKB_CONTEXT_LOAD_EXOTIC_RULES : 0));
    // The deleter is the unref pointer taken from the loaded library, so the context is released
    // on every return.
    const std::unique_ptr<rxkb_context, decltype(rxkb.context_unref)> context(rxkb.context_new(flags),
                                                                              rxkb.context_unref);
    if (!context)
        return std::nullopt;
    // The log function is set before parsing, so parse errors are dropped instead of reaching
    // standard error.
    rxkb.set_log_fn(context.get(), dropRegistryLog);
    rxkb.set_log_level(context.get(), RXKB_LOG_LEVEL_ERROR);
    // Only the evdev ruleset is parsed, the same one compileNames compiles with.
    if (!rxkb.include_path_append(context.get(), root.c_str()) || !rxkb.parse(context.get(), "evdev"))
        return std::nullopt;

    auto text = [](const char *s) { return s ? std::string(s) : std::string(); };
    Registry registry;
    for (rxkb_model *m = rxkb.model_first(context.get()); m; m = rxkb.model_next(m))
        registry.m_models.push_back(Entry{text(rxkb.model_name(m)), text(rxkb.model_description(m))});
    for (rxkb_layout *l = rxkb.layout_first(context.get()); l; l = rxkb.layout_next(l)) {
        registry.m_layouts.push_back(Layout{text(rxkb.layout_name(l)), text(rxkb.layout_variant(l)),
                                            text(rxkb.layout_description(l)),
                                            rxkb.layout_popularity(l) == RXKB_POPULARITY_EXOTIC});
    }
    for (rxkb_option_group *g = rxkb.group_first(context.get()); g; g = rxkb.group_next(g)) {
        for (rxkb_option *o = rxkb.option_first(g); o; o = rxkb.option_next(o))
            registry.m_options.push_back(Entry{text(rxkb.option_name(o)), text(rxkb.option_description(o))});
    }
    return registry;
}

// Linear search for an exact name; the first match ends it.
bool Registry::has(const std::vector<Entry> &list, std::string_view name)
{
    for (const Entry &e : list) {
        if (e.name == name)
            return true;
    }
    return false;
}

bool Registry::hasLayout(std::string_view name, std::string_view variant) const
{
    for (const Layout &l : m_layouts) {
        // An empty variant matches the layout's own entry, the one without a variant.
        if (l.name == name && l.variant == variant)
            return true;
    }
    return false;
}

std::string Registry::description(std::string_view name, std::string_view variant) const
{
    for (const Layout &l : m_layouts) {
        // The first layout with both names gives its description; if none has them, the result is
        // an empty string.
        if (l.name == name && l.variant == variant)
            return l.description;
    }
    return {};
}

std::string Registry::encode() const
{
    // The order written here is the order decode reads. First come the layouts, each with three
    // strings and the exotic flag as 0 or 1. Then come the models and then the options, each with
    // name and description.
    Encoder e;
    e.number(m_layouts.size());
    for (const Layout &l : m_layouts) {
        e.text(l.name);
        e.text(l.variant);
        e.text(l.description);
        e.number(l.exotic ? 1 : 0);
    }
    for (const std::vector<Entry> *list : {&m_models, &m_options}) {
        e.number(list->size());
        for (const Entry &entry : *list) {
            e.text(entry.name);
            e.text(entry.description);
        }
    }
    return e.take();
}

std::optional<Registry> Registry::decode(std::string_view bytes)
{
    Decoder d(bytes);
    Registry r;
    // Each field takes at least its length in the bytes.
    const auto count = [&](std::size_t fields) {
        const uint64_t n = d.number();
        // Each field takes at least its 8-byte length, so a count above bytes.size() / (fields *
        // 8) cannot be true and is read as 0. With 100 bytes, at most 3 layouts (100 / 32) are
        // accepted.
        return n <= bytes.size() / (fields * sizeof(uint64_t)) ? n : 0;
    };
    // The loop also stops once a read fails, so a broken entry is not read again count times.
    for (uint64_t i = 0, n = count(4); i < n && d.ok(); ++i) {
        Layout l;
        l.name = d.text();
        l.variant = d.text();
        l.description = d.text();
        l.exotic = d.number() != 0;
        r.m_layouts.push_back(std::move(l));
    }
    for (std::vector<Entry> *list : {&r.m_models, &r.m_options}) {
        for (uint64_t i = 0, n = count(2); i < n && d.ok(); ++i) {
            Entry entry;
            entry.name = d.text();
            entry.description = d.text();
            list->push_back(std::move(entry));
        }
    }
    // The registry is returned only when every read succeeded and no byte is left over.
    if (!d.complete())
        return std::nullopt;
    return r;
}

std::vector<std::string> unknownNames(const Registry &registry, const LayoutNames &names,
                                      const NameOrigins &origins)
{
    std::vector<std::string> unknown;
    // At most one layout message is given: several layouts, an unknown layout, or an unknown
    // variant. The variant is checked only once the layout is known.
    const std::vector<LayoutName> list = layoutList(names.layout, names.variant);
    // A name that layoutList splits into more than one layout, and that the registry does not know
    // as a whole, gets one command per layout instead of an unknown-layout message.
    if (list.size() > 1 && !registry.hasLayout(names.layout, {})) {
        // XKB's list of layouts, one per group: a zmap has no groups.
        std::string message = origins.layout + "'" + names.layout + "' names "
                              + std::to_string(list.size())
                              + " layouts, and a zmap holds one; convert each on its own:";
        for (const LayoutName &name : list)
            message += "\n  " + commandFor(names, name);
        unknown.push_back(message);
    } else if (!registry.hasLayout(names.layout, {})) {
        unknown.push_back(origins.layout + "unknown layout '" + names.layout + "'");
    } else if (!names.variant.empty() && !registry.hasLayout(names.layout, names.variant)) {
        unknown.push_back(origins.variant + "unknown variant '" + names.variant + "' of layout '"
                          + names.layout + "'");
    }
    // Model and options are checked in every case, after the layout messages.
    const auto others = unknownModelAndOptions(registry, names.model, names.options, origins);
    unknown.insert(unknown.end(), others.begin(), others.end());
    return unknown;
}

std::vector<std::string> unknownModelAndOptions(const Registry &registry, std::string_view model,
                                                std::string_view options, const NameOrigins &origins)
{
    std::vector<std::string> unknown;
    if (!registry.hasModel(model))
        unknown.push_back(origins.model + "unknown model '" + std::string(model) + "'");
    // Each comma-separated option is checked on its own; an empty option string checks none.
    for (const std::string &option : splitOptions(options)) {
        if (!registry.hasOption(option))
            unknown.push_back(origins.options + "unknown option '" + option + "'");
    }
    return unknown;
}

bool plainLayoutNames(const LayoutNames &names)
{
    const auto plain = [](std::string_view name) {
        for (const char c : name) {
            // Only ASCII letters, digits, '_' and '-' pass. "de" with "nodeadkeys" passes, "us,de"
            // fails on the comma, and an empty layout fails while an empty variant passes.
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                            || c == '_' || c == '-';
            if (!ok)
                return false;
        }
        return true;
    };
    return !names.layout.empty() && plain(names.layout) && plain(names.variant);
}

KeymapPtr compileNames(xkb_context *context, const LayoutNames &names)
{
    // A NUL in any name would shorten what c_str() passes, so such names compile nothing.
    if (hasNul(names.model) || hasNul(names.layout) || hasNul(names.variant)
        || hasNul(names.options))
        return nullptr;
    // The struct only points into names, which must stay alive until the compile call returns.
    const xkb_rule_names rmlvo{"evdev", names.model.c_str(), names.layout.c_str(),
                               names.variant.c_str(), names.options.c_str()};
    return KeymapPtr(xkb_keymap_new_from_names(context, &rmlvo, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

KeymapPtr compileText(xkb_context *context, std::string_view text)
{
    // The text goes in with its length, in text v1 format and with no compile flags; a null keymap
    // means it did not compile.
    return KeymapPtr(xkb_keymap_new_from_buffer(context, text.data(), text.size(),
                                                XKB_KEYMAP_FORMAT_TEXT_V1,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS));
}

std::optional<std::string> composeFileForLocale(const std::string &locale_dir,
                                                std::string_view locale)
{
    // An empty locale, or one with a NUL, has no Compose file.
    if (locale.empty() || hasNul(locale))
        return std::nullopt;
    // locale.alias maps the locale by its first word; without an alias the locale itself is used.
    const std::string name =
        lookUp(keyconv::path::join(locale_dir, "locale.alias"), locale, false)
            .value_or(std::string(locale));
    // compose.dir is searched by its second word, the locale, and gives a file name relative to
    // locale_dir.
    const auto file = lookUp(keyconv::path::join(locale_dir, "compose.dir"), name, true);
    if (!file)
        return std::nullopt;
    return keyconv::path::join(locale_dir, *file);
}

ComposeTablePtr loadComposeTable(xkb_context *context, std::string_view text,
                                 const std::string &locale)
{
    // The locale reaches libxkbcommon through c_str(), so a NUL in it gives no table.
    if (hasNul(locale))
        return nullptr;
    return ComposeTablePtr(xkb_compose_table_new_from_buffer(context, text.data(), text.size(),
                                                             locale.c_str(),
                                                             XKB_COMPOSE_FORMAT_TEXT_V1,
                                                             XKB_COMPOSE_COMPILE_NO_FLAGS));
}

} // namespace xkb2zmap
