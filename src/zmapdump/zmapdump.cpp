// SPDX-License-Identifier: MIT
// Command line and run sequence of zmapdump.
#include "zmapdump.h"

#include <cerrno>
#include <cstring>

#include "diff.h"
#include "gallery.h"
#include "kmap.h"
#include "platform/datastream.h"
#include "platform/file.h"
#include "platform/options.h"
#include "platform/textdecoder.h"
#include "reader.h"
#include "svg.h"
#include "typing.h"
#include "version.h"
#include "writers/headerwriter.h"

namespace zmapdump {

using namespace ZKeyboardMap;

namespace {

// The usage lines, which follow the message about an unknown option.
constexpr std::string_view UsageLines =
    "Usage: zmapdump [--check | --header | --kmap | --key K | --char C [--verbose]] <zmap>\n"
    "       zmapdump --type EVENTS [--verbose] <zmap>\n"
    "       zmapdump --keys TEXT <zmap>\n"
    "       zmapdump --svg [--geometry iso|ansi] [--title TEXT] <zmap>\n"
    "       zmapdump --diff <zmap> <zmap>\n"
    "       zmapdump --gallery DIR\n"
    "       zmapdump --symbols\n";

constexpr std::string_view HelpText =
    "Shows a zmap keyboard map file as written by keyconv: one line per mapping\n"
    "record, grouped by key code, then the compose rules. <zmap> '-' reads\n"
    "standard input.\n"
    "\n"
    "  --check     only validate the file; report what is wrong and where\n"
    "  --header    print the file as the default keymap header source, as\n"
    "              keyconv --header writes it\n"
    "  --kmap      print the file as keymap source that kmap2zmap (and keyconv,\n"
    "              where its language suffices) turns back into the same zmap\n"
    "  --key K     show what a key does in each modifier set: K is a key code\n"
    "              in decimal, a key name (EQUAL) or what the key types (´)\n"
    "  --char C    show how to type the character C (given as text, or as\n"
    "              U+XXXX): the keys, and the compose rules with their keys\n"
    "  --type EVENTS  press keys through the map and print the text typed;\n"
    "              EVENTS are words such as 'Shift+a', 'AltGr+e', 'Compose',\n"
    "              key names, '+30' (press key code 30) and '-30' (release)\n"
    "  --keys TEXT print the shortest key presses that type TEXT, as --type\n"
    "              reads them\n"
    "  --verbose   with --char, also every record and every key of each rule;\n"
    "              with --type, a line per event: record, S, locks, accent\n"
    "  --svg       draw the keyboard as an SVG picture, the characters of plain,\n"
    "              Shift, AltGr and Shift+AltGr in the corners of each key\n"
    "  --geometry  with --svg, the keyboard: iso (105 keys, the default) or\n"
    "              ansi (104 keys)\n"
    "  --title     with --svg, the title of the picture, such as the layout's\n"
    "              name (the file name and the counts follow below it)\n"
    "  --diff      list the records and compose rules in which two zmaps differ\n"
    "  --gallery   write DIR/index.html, every layout of DIR/index.tsv (as\n"
    "              xkb2zmap --all DIR writes it) as a picture, and the pictures\n"
    "  --symbols   list every symbol name keyconv accepts, with its Zv key code\n"
    "              and character\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 bad command line, 2 file not readable,\n"
    "3 not a valid zmap (or index), 4 output not writable, 5 with --kmap: records\n"
    "that no valid zmap holds, with --keys: characters that no keys type. With --diff: 0 same, 1 different, 2 trouble.\n";

// Compose records read before any output, so that a short stream that turns
// out to be broken prints nothing but the problem.
constexpr std::size_t FirstComposeBatch = std::size_t(64) * 1024;
constexpr std::size_t ComposeBatch = std::size_t(4) * 1024;

enum class Mode {
    Describe, Check, Header, Kmap, Key, Char, Type, Keys, Svg, Diff, Gallery, Symbols, Help, Version
};

// The options: the modes by their Mode, and these beside them.
enum Modifier { Verbose = 100, GeometryId, TitleId };

constexpr auto Required = keyconv::OptionSpec::Value::Required;
constexpr keyconv::OptionSpec Accepted[] = {
    {int(Mode::Check), "check"},
    {int(Mode::Header), "header"},
    {int(Mode::Kmap), "kmap"},
    {int(Mode::Key), "key", 0, Required},
    {int(Mode::Char), "char", 0, Required},
    {int(Mode::Type), "type", 0, Required},
    {int(Mode::Keys), "keys", 0, Required},
    {int(Mode::Svg), "svg"},
    {int(Mode::Diff), "diff"},
    {int(Mode::Gallery), "gallery"},
    {int(Mode::Symbols), "symbols"},
    {int(Mode::Help), "help"},
    {int(Mode::Version), "version"},
    {Verbose, "verbose"},
    {GeometryId, "geometry", 0, Required},
    {TitleId, "title", 0, Required},
};

struct Options {
    Mode mode = Mode::Describe;
    std::string mode_option; // as written, for messages
    std::vector<std::string> files;
    std::optional<uint16_t> keycode; // --key: a number, or else a name in key_name
    std::string key_name;
    std::string events;               // --type
    std::u16string text;              // --keys
    uint16_t character = 0;
    std::optional<Geometry> geometry; // --svg
    std::optional<std::string> title; // --svg
    bool verbose = false;             // --char, --type
};

// Standard output, remembering whether any write failed.
class Output : public keyconv::ByteDevice {
public:
    explicit Output(keyconv::ByteDevice &device) : m_device(device) {}
    bool writeBytes(std::string_view bytes) override
    {
        m_written = true;
        if (!m_failed && !m_device.writeBytes(bytes))
            m_failed = true;
        return !m_failed;
    }
    std::size_t readBytes(char *, std::size_t) override { return 0; }
    // A run that wrote nothing has nothing to flush, and does not care
    // whether standard output could take anything.
    bool flush() override
    {
        if (m_written && !m_failed && !m_device.flush())
            m_failed = true;
        return !m_failed;
    }
    bool failed() const { return m_failed; }

private:
    keyconv::ByteDevice &m_device;
    bool m_written = false;
    bool m_failed = false;
};

// `usage`: the usage lines too, after a word that is no option.
int usageError(const std::string &what, std::string &err, bool usage = false)
{
    err += "zmapdump: " + what + "\n";
    if (usage)
        err += UsageLines;
    err += "Try 'zmapdump --help' for more information.\n";
    return StatusUsage;
}

// Parses the command line, read into `words`, into `options`: StatusOk, or
// StatusUsage with the message in `err`.
int parseOptions(const std::vector<keyconv::OptionWord> &words, Options &options, std::string &err)
{
    bool mode_given = false;
    for (const keyconv::OptionWord &word : words) {
        using Kind = keyconv::OptionWord::Kind;
        if (word.kind == Kind::Argument) {
            options.files.push_back(*word.value);
            continue;
        }
        if (word.kind == Kind::Unknown || word.kind == Kind::Ambiguous
            || word.kind == Kind::UnwantedValue)
            return usageError(keyconv::optionError(word), err, word.kind != Kind::UnwantedValue);
        if (word.kind == Kind::MissingValue) {
            const char *needs = word.id == int(Mode::Key)    ? " needs a key"
                                : word.id == int(Mode::Char) ? " needs a character"
                                : word.id == int(Mode::Type) ? " needs key events"
                                : word.id == int(Mode::Keys) ? " needs a text"
                                : word.id == TitleId         ? " needs a text"
                                                             : " needs iso or ansi";
            return usageError(word.name + needs, err);
        }
        const std::string &value = word.value.value_or("");
        // Either ends the reading of the line: what follows is not looked at.
        if (word.id == int(Mode::Help) || word.id == int(Mode::Version)) {
            options.mode = Mode(word.id);
            return StatusOk;
        }
        // Options that change how a mode works, not which one.
        if (word.id == Verbose) {
            options.verbose = true;
            continue;
        }
        if (word.id == GeometryId) {
            options.geometry = parseGeometry(value);
            if (!options.geometry)
                return usageError("--geometry needs iso or ansi, not '" + value + "'", err);
            continue;
        }
        if (word.id == TitleId) {
            options.title = value;
            continue;
        }
        const Mode mode = Mode(word.id);
        if (mode_given && mode != options.mode)
            return usageError(options.mode_option + " and " + word.name + " cannot be used together",
                              err);
        mode_given = true;
        options.mode = mode;
        options.mode_option = word.name;
        std::string why;
        if (mode == Mode::Key) {
            // A number is a key code; any other word is a key's name, known
            // only once the map is read.
            const bool number = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
            options.keycode = parseKeycode(value);
            if (number && !options.keycode)
                return usageError("--key needs a key code from 0 to 65535, not '" + value + "'",
                                  err);
            if (value.empty())
                return usageError("--key needs a key", err);
            options.key_name = value;
        } else if (mode == Mode::Type) {
            options.events = value;
        } else if (mode == Mode::Keys) {
            keyconv::TextDecoder utf8;
            if (!utf8.setCharset("UTF-8"))
                return usageError("--keys: UTF-8 text cannot be decoded here", err);
            options.text = utf8.decode(value);
            // Bytes that are no UTF-8 come back as something else.
            if (utf8Text(options.text) != value)
                return usageError("--keys needs UTF-8 text", err);
        } else if (mode == Mode::Char) {
            const std::optional<uint16_t> character = parseCharacter(value, why);
            if (!character) {
                std::string message = "--char '" + value + "': ";
                return usageError(message += why, err);
            }
            options.character = *character;
        }
    }
    if (options.geometry && options.mode != Mode::Svg)
        return usageError("--geometry goes with --svg", err);
    if (options.title && options.mode != Mode::Svg)
        return usageError("--title goes with --svg", err);
    if (options.verbose && options.mode != Mode::Char && options.mode != Mode::Type)
        return usageError("--verbose goes with --char or --type", err);
    if (options.mode == Mode::Symbols) {
        if (!options.files.empty())
            return usageError("--symbols takes no zmap file", err);
        return StatusOk;
    }
    if (options.mode == Mode::Gallery) {
        if (options.files.size() != 1 || options.files[0] == "-")
            return usageError("--gallery needs one directory", err);
        return StatusOk;
    }
    const std::size_t wanted = options.mode == Mode::Diff ? 2 : 1;
    if (options.files.size() < wanted)
        return usageError(wanted == 2 ? "--diff needs two zmap files" : "no zmap file given", err);
    if (options.files.size() > wanted)
        return usageError(wanted == 2 ? "--diff compares two zmap files, not "
                                            + std::to_string(options.files.size())
                                      : "one zmap file at a time, not "
                                            + std::to_string(options.files.size()),
                          err);
    if (wanted == 2 && options.files[0] == "-" && options.files[1] == "-")
        return usageError("standard input can be read only once", err);
    return StatusOk;
}

// Whether the command line asks for --diff, whose statuses differ, even
// where it cannot be read.
bool asksForDiff(const std::vector<keyconv::OptionWord> &words)
{
    for (const keyconv::OptionWord &word : words) {
        if (word.kind == keyconv::OptionWord::Kind::Option && word.id == int(Mode::Diff))
            return true;
    }
    return false;
}

void reportProblem(const std::string &name, const Problem &p, std::string &err)
{
    err += "zmapdump: " + name + ": byte " + std::to_string(p.offset) + ": " + p.message + "\n";
}

// What --check finds in a whole mapping table, in order.
void checkMappings(const std::vector<Mapping> &keymap, ProblemList &problems)
{
    for (std::size_t i = 0; i < keymap.size(); ++i)
        checkMapping(keymap[i], i ? &keymap[i - 1] : nullptr, i, problems);
}

void reportProblems(const std::string &name, const ProblemList &problems, std::string &err)
{
    for (const Problem &p : problems.kept())
        reportProblem(name, p, err);
    if (problems.total() > problems.kept().size())
        err += "zmapdump: " + name + ": "
               + std::to_string(problems.total() - problems.kept().size())
               + " more problems not listed\n";
}

// One run over an open zmap: the reader, and what became of it.
class Session {
public:
    Session(keyconv::ByteDevice &source, std::optional<uint64_t> size, const std::string &shown,
            const std::string &given, const keyconv::DescriptorReader *descriptor,
            std::string &err)
        : m_reader(source, size), m_shown(shown), m_given(given), m_descriptor(descriptor),
          m_err(err)
    {
    }

    ZmapReader &reader() { return m_reader; }
    std::vector<Mapping> &keymap() { return m_keymap; }

    // Reads the header and the mapping records; false when the run must end.
    bool start()
    {
        return m_reader.readHeader() && m_reader.readMappings(m_keymap);
    }

    // The status after reading ended early or completely: a read error, a
    // problem of the file's structure, or none.
    int finish()
    {
        if (m_descriptor && m_descriptor->error()) {
            m_err += "zmapdump: cannot read '" + m_given
                     + "': " + std::strerror(m_descriptor->error()) + "\n";
            return StatusUnreadable;
        }
        if (!m_reader.problem())
            return StatusOk;
        reportProblem(m_shown, *m_reader.problem(), m_err);
        const std::string hint = foreignHint(m_reader.leadingBytes(), m_given);
        if (!hint.empty())
            m_err += "zmapdump: " + m_shown + ": " + hint + "\n";
        return StatusInvalid;
    }

private:
    ZmapReader m_reader;
    std::vector<Mapping> m_keymap;
    const std::string &m_shown;
    const std::string &m_given;
    const keyconv::DescriptorReader *m_descriptor;
    std::string &m_err;
};

// The compose records in batches. The first batch is large and read before
// any output: a short stream that turns out to be broken then prints nothing
// but the problem.
class ComposeFeed {
public:
    explicit ComposeFeed(ZmapReader &reader) : m_reader(reader)
    {
        m_more = m_reader.readCompose(m_first, FirstComposeBatch);
    }
    // True when reading has already ended with a problem.
    bool brokenEarly() const { return !m_more && m_reader.problem(); }
    // The first batch, before next() gives it; whether it holds every rule.
    const std::vector<Composing> &first() const { return m_first; }
    bool firstIsAll() const { return !m_more; }
    // Appends the next batch to `out`; true while more may follow.
    bool next(std::vector<Composing> &out)
    {
        if (!m_first_given) {
            m_first_given = true;
            out.swap(m_first);
            return m_more;
        }
        return m_reader.readCompose(out, ComposeBatch);
    }
    template <typename Each> void forEach(Each each, const Output *out = nullptr)
    {
        std::vector<Composing> batch;
        bool more = true;
        while (more && !(out && out->failed())) {
            batch.clear();
            more = next(batch);
            for (const Composing &c : batch)
                each(c);
        }
    }

private:
    ZmapReader &m_reader;
    std::vector<Composing> m_first;
    bool m_more = false;
    bool m_first_given = false;
};

// --type and --keys: the whole map read, then the keys pressed through it.
int typeOrKeys(const Options &o, Session &s, ComposeFeed &feed, const std::string &shown,
               Output &out, std::string &err)
{
    Zmap zmap;
    feed.forEach([&](const Composing &c) { zmap.keycompose.push_back(c); });
    if (const int status = s.finish(); status != StatusOk)
        return status;
    zmap.keymap.swap(s.keymap());
    if (o.mode == Mode::Type) {
        std::string why;
        const auto events = parseEvents(o.events, zmap.keymap, KeyWords(zmap.keymap), why);
        if (!events)
            return usageError("--type: " + why + " in '" + shown + "'", err);
        out.writeBytes(typeEvents(*events, zmap, o.verbose));
        return StatusOk;
    }
    const KeysAnswer answer = keysFor(o.text, zmap);
    out.writeBytes(answer.words + "\n");
    for (const uint32_t c : answer.missing)
        err += "zmapdump: --keys: no keys of '" + shown + "' type "
               + (c <= 0xffff ? characterName(static_cast<uint16_t>(c))
                              : formatText("U+%04X", unsigned(c)))
               + "\n";
    return answer.missing.empty() ? StatusOk : StatusNotExact;
}

int runOnFile(const Options &o, keyconv::ByteDevice &source, std::optional<uint64_t> size,
              const std::string &shown, const keyconv::DescriptorReader *descriptor, Output &out,
              std::string &err)
{
    Session s(source, size, shown, o.files.front(), descriptor, err);
    if (!s.start())
        return s.finish();
    ComposeFeed feed(s.reader());
    if (feed.brokenEarly())
        return s.finish();
    const uint32_t compose_count = s.reader().composeCount();
    switch (o.mode) {
    case Mode::Describe:
        if (writeListing(out, shown, s.keymap(), compose_count))
            feed.forEach([&](const Composing &c) { out.writeBytes(composeListLine(c)); }, &out);
        return s.finish();
    case Mode::Header:
        keyconv::writeDefaultKeymapHeader(
            out, s.keymap(), [&](std::vector<Composing> &next) { return feed.next(next); });
        return s.finish();
    case Mode::Kmap: {
        KmapSource kmap(shown, s.keymap(), compose_count);
        out.writeBytes(kmap.keys(feed.first(), feed.firstIsAll()));
        feed.forEach([&](const Composing &c) { out.writeBytes(kmap.compose(c)); }, &out);
        if (const int status = s.finish(); status != StatusOk || out.failed())
            return status;
        err += kmap.report(shown);
        return kmap.exact() ? StatusOk : StatusNotExact;
    }
    case Mode::Check: {
        ProblemList problems;
        checkMappings(s.keymap(), problems);
        std::size_t index = 0;
        feed.forEach([&](const Composing &c) {
            checkCompose(c, index++, s.reader().mappingCount(), problems);
        });
        reportProblems(shown, problems, err);
        if (const int status = s.finish(); status != StatusOk)
            return status;
        if (problems.total() > 0)
            return StatusInvalid;
        out.writeBytes(shown + ": valid zmap, " + std::to_string(s.reader().mappingCount())
                       + " mapping records, " + std::to_string(compose_count)
                       + " compose rules\n");
        return StatusOk;
    }
    case Mode::Svg: {
        // The picture needs only the count of the compose rules, but the
        // file is read to its end: a broken one gives no picture.
        feed.forEach([](const Composing &) {});
        if (const int status = s.finish(); status != StatusOk)
            return status;
        out.writeBytes(
            keyboardSvg(shown, s.keymap(), compose_count, o.geometry.value_or(Geometry::Iso),
                        o.title.value_or(std::string())));
        return StatusOk;
    }
    case Mode::Type:
    case Mode::Keys:
        return typeOrKeys(o, s, feed, shown, out, err);
    case Mode::Key:
        if (!o.keycode) {
            // A key named by name: the names depend on the map.
            feed.forEach([](const Composing &) {});
            if (const int status = s.finish(); status != StatusOk)
                return status;
            const std::optional<uint16_t> keycode = KeyWords(s.keymap()).keycode(o.key_name);
            if (!keycode)
                return usageError("--key '" + o.key_name + "' names no key of '" + shown + "'", err);
            out.writeBytes(describeKey(shown, s.keymap(), *keycode));
            return StatusOk;
        }
        [[fallthrough]];
    case Mode::Char: {
        CharacterQuery query(o.character);
        feed.forEach([&](const Composing &c) { query.compose(c); });
        if (const int status = s.finish(); status != StatusOk)
            return status;
        out.writeBytes(o.mode == Mode::Key ? describeKey(shown, s.keymap(), *o.keycode)
                                           : query.answer(shown, s.keymap(), o.verbose));
        return StatusOk;
    }
    default:
        return StatusOk;
    }
}

// An input file named on the command line, open for reading.
struct Input {
    keyconv::FileDescriptor owned;
    int fd = -1;
    std::string shown; // the name in messages
};

// Opens `given` ("-" is `standard_input`); false, with the message in
// `err`, when it cannot be read.
bool openInput(const std::string &given, int standard_input, Input &in, std::string &err)
{
    if (given == "-") {
        in.fd = standard_input;
        in.shown = "standard input";
        return true;
    }
    in.owned = keyconv::openForReading(given);
    if (!in.owned.valid()) {
        err += "zmapdump: cannot read '" + given + "': " + std::strerror(errno) + "\n";
        return false;
    }
    in.fd = in.owned.get();
    in.shown = given;
    return true;
}

// Reads a whole zmap, compose rules and all, for --diff: a file that
// --check rejects is rejected with the same messages.
int loadWhole(const std::string &given, int standard_input, Zmap &zmap, std::string &shown,
              std::string &err)
{
    Input in;
    if (!openInput(given, standard_input, in, err))
        return StatusUnreadable;
    shown = in.shown;
    keyconv::DescriptorReader source(in.fd);
    const std::optional<uint64_t> size = keyconv::regularFileSize(in.fd);
    Session s(source, size, in.shown, given, &source, err);
    if (s.start()) {
        zmap.keymap.swap(s.keymap());
        // A file's size has shown that its rules are there; a stream's list
        // grows with the rules that really arrive.
        if (size)
            zmap.keycompose.reserve(s.reader().composeCount());
        while (s.reader().readCompose(zmap.keycompose, ComposeBatch)) {
        }
    }
    if (const int status = s.finish(); status != StatusOk)
        return status;
    ProblemList problems;
    checkMappings(zmap.keymap, problems);
    for (std::size_t i = 0; i < zmap.keycompose.size(); ++i)
        checkCompose(zmap.keycompose[i], i, uint32_t(zmap.keymap.size()), problems);
    reportProblems(shown, problems, err);
    return problems.total() > 0 ? StatusInvalid : StatusOk;
}

int runOptions(const Options &o, Output &out, std::string &err, int standard_input)
{
    switch (o.mode) {
    case Mode::Gallery: {
        std::string closing;
        const int status = writeGallery(o.files.front(), closing, err);
        out.writeBytes(closing);
        return status;
    }
    case Mode::Help:
        out.writeBytes(UsageLines);
        out.writeBytes(HelpText);
        return StatusOk;
    case Mode::Version:
        out.writeBytes(keyconv::versionLine("zmapdump"));
        return StatusOk;
    case Mode::Symbols:
        out.writeBytes(symbolListing());
        return StatusOk;
    case Mode::Diff: {
        Zmap a, b;
        std::string shown_a, shown_b;
        if (const int status = loadWhole(o.files[0], standard_input, a, shown_a, err);
            status != StatusOk)
            return status;
        if (const int status = loadWhole(o.files[1], standard_input, b, shown_b, err);
            status != StatusOk)
            return status;
        return writeDiff(out, shown_a, a, shown_b, b) ? DiffDifferent : DiffSame;
    }
    default:
        break;
    }
    Input in;
    if (!openInput(o.files.front(), standard_input, in, err))
        return StatusUnreadable;
    // A regular file tells its size, so counts that do not fit it are found
    // before any record is read.
    keyconv::DescriptorReader source(in.fd);
    return runOnFile(o, source, keyconv::regularFileSize(in.fd), in.shown, &source, out, err);
}

} // namespace

int loadZmapFile(const std::string &name, Zmap &zmap, std::string &err)
{
    std::string shown;
    return loadWhole(name, -1, zmap, shown, err);
}

int run(const std::vector<std::string> &args, keyconv::ByteDevice &out, std::string &err,
        int standard_input)
{
    Options options;
    Output output(out);
    // --diff tells only same, different or trouble.
    const std::vector<keyconv::OptionWord> words = keyconv::readOptions(args, Accepted);
    const bool diff = asksForDiff(words);
    int status = parseOptions(words, options, err);
    bool trouble = status != StatusOk;
    if (!trouble) {
        status = runOptions(options, output, err, standard_input);
        trouble = status != StatusOk && (!diff || status != DiffDifferent);
    }
    if (!output.flush()) {
        // A reader that went away wants no more, and no message either.
        const auto *descriptor = dynamic_cast<const DescriptorOutput *>(&out);
        if (!descriptor || !descriptor->readerGone())
            err += "zmapdump: cannot write to standard output\n";
        status = StatusWriteFailed;
        trouble = true;
    }
    return diff && trouble ? DiffTrouble : status;
}

int run(const std::vector<std::string> &args, std::string &out, std::string &err,
        int standard_input)
{
    keyconv::MemoryDevice device;
    const int status = run(args, device, err, standard_input);
    out += device.bytes();
    return status;
}

} // namespace zmapdump
