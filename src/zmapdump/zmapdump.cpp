// SPDX-License-Identifier: MIT
// Command line and run sequence of zmapdump.
#include "zmapdump.h"

#include <cerrno>
#include <cstring>

#include "platform/datastream.h"
#include "platform/file.h"
#include "reader.h"
#include "version.h"
#include "writers/headerwriter.h"

namespace zmapdump {

using namespace ZKeyboardMap;

namespace {

constexpr const char *UsageText =
    "Usage: zmapdump [--check | --header | --key N | --char C] <zmap>\n"
    "       zmapdump --symbols\n"
    "Shows a zmap keyboard map file as written by keyconv: one line per mapping\n"
    "record, grouped by key code, then the compose rules. <zmap> '-' reads\n"
    "standard input.\n"
    "\n"
    "  --check     only validate the file; report what is wrong and where\n"
    "  --header    print the file as the default keymap header source, as\n"
    "              keyconv --header writes it\n"
    "  --key N     show what key code N does in each modifier set\n"
    "  --char C    show which keys type the character C (given as text, or as\n"
    "              U+XXXX), directly or through a compose rule\n"
    "  --symbols   list every symbol name keyconv accepts, with its Zv key code\n"
    "              and character\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 bad command line, 2 file not readable,\n"
    "3 not a valid zmap, 4 standard output not writable.\n";

// Compose records read before any output, so that a short stream that turns
// out to be broken prints nothing but the problem.
constexpr std::size_t FirstComposeBatch = std::size_t(64) * 1024;
constexpr std::size_t ComposeBatch = std::size_t(4) * 1024;

enum class Mode { Describe, Check, Header, Key, Char, Symbols, Help, Version };

struct Options {
    Mode mode = Mode::Describe;
    std::string mode_option; // as written, for messages
    std::vector<std::string> files;
    uint16_t keycode = 0;
    uint16_t character = 0;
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

int usageError(const std::string &what, std::string &err)
{
    err += "zmapdump: " + what + "\nTry 'zmapdump --help' for more information.\n";
    return StatusUsage;
}

// Parses the command line into `options`: StatusOk, or StatusUsage with the
// message in `err`.
int parseOptions(const std::vector<std::string> &args, Options &options, std::string &err)
{
    bool options_done = false;
    bool mode_given = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        // Either ends the reading of the line: what follows is not looked at.
        if (arg == "--help" || arg == "--version") {
            options.mode = arg == "--help" ? Mode::Help : Mode::Version;
            return StatusOk;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        std::optional<std::string> value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        Mode mode;
        if (name == "--check")
            mode = Mode::Check;
        else if (name == "--header")
            mode = Mode::Header;
        else if (name == "--symbols")
            mode = Mode::Symbols;
        else if (name == "--key")
            mode = Mode::Key;
        else if (name == "--char")
            mode = Mode::Char;
        else
            return usageError("unknown option '" + arg + "'", err);
        const bool takes_value = mode == Mode::Key || mode == Mode::Char;
        if (!takes_value && value)
            return usageError("option '" + name + "' takes no value", err);
        if (takes_value && !value) {
            if (i + 1 == args.size())
                return usageError(
                    name + (mode == Mode::Key ? " needs a key code" : " needs a character"), err);
            value = args[++i];
        }
        if (mode_given && mode != options.mode)
            return usageError(options.mode_option + " and " + name + " cannot be used together",
                              err);
        mode_given = true;
        options.mode = mode;
        options.mode_option = name;
        std::string why;
        if (mode == Mode::Key) {
            const std::optional<uint16_t> keycode = parseKeycode(*value);
            if (!keycode)
                return usageError("--key needs a key code from 0 to 65535, not '" + *value + "'",
                                  err);
            options.keycode = *keycode;
        } else if (mode == Mode::Char) {
            const std::optional<uint16_t> character = parseCharacter(*value, why);
            if (!character)
                return usageError("--char '" + *value + "': " + why, err);
            options.character = *character;
        }
    }
    if (options.mode == Mode::Symbols) {
        if (!options.files.empty())
            return usageError("--symbols takes no zmap file", err);
        return StatusOk;
    }
    if (options.files.empty())
        return usageError("no zmap file given", err);
    if (options.files.size() > 1)
        return usageError("one zmap file at a time, not " + std::to_string(options.files.size()),
                          err);
    return StatusOk;
}

void reportProblem(const std::string &name, const Problem &p, std::string &err)
{
    err += "zmapdump: " + name + ": byte " + std::to_string(p.offset) + ": " + p.message + "\n";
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
    switch (o.mode) {
    case Mode::Describe:
        out.writeBytes(describeMappings(shown, s.keymap(), s.reader().composeCount()));
        feed.forEach([&](const Composing &c) { out.writeBytes(composeListLine(c)); }, &out);
        return s.finish();
    case Mode::Header:
        keyconv::writeDefaultKeymapHeader(
            out, s.keymap(), [&](std::vector<Composing> &next) { return feed.next(next); });
        return s.finish();
    case Mode::Check: {
        ProblemList problems;
        for (std::size_t i = 0; i < s.keymap().size(); ++i)
            checkMapping(s.keymap()[i], i ? &s.keymap()[i - 1] : nullptr, i, problems);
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
                       + " mapping records, " + std::to_string(s.reader().composeCount())
                       + " compose rules\n");
        return StatusOk;
    }
    case Mode::Key:
    case Mode::Char: {
        CharacterQuery query(o.character);
        feed.forEach([&](const Composing &c) { query.compose(c); });
        if (const int status = s.finish(); status != StatusOk)
            return status;
        out.writeBytes(o.mode == Mode::Key ? describeKey(shown, s.keymap(), o.keycode)
                                           : query.answer(shown, s.keymap()));
        return StatusOk;
    }
    default:
        return StatusOk;
    }
}

int runOptions(const Options &o, Output &out, std::string &err, int standard_input)
{
    switch (o.mode) {
    case Mode::Help:
        out.writeBytes(UsageText);
        return StatusOk;
    case Mode::Version:
        out.writeBytes(keyconv::versionLine("zmapdump"));
        return StatusOk;
    case Mode::Symbols:
        out.writeBytes(symbolListing());
        return StatusOk;
    default:
        break;
    }
    const std::string &given = o.files.front();
    const bool from_stdin = given == "-";
    const std::string shown = from_stdin ? "standard input" : given;
    keyconv::FileDescriptor owned;
    if (!from_stdin) {
        owned = keyconv::openForReading(given);
        if (!owned.valid()) {
            err += "zmapdump: cannot read '" + given + "': " + std::strerror(errno) + "\n";
            return StatusUnreadable;
        }
    }
    const int fd = from_stdin ? standard_input : owned.get();
    // A regular file tells its size, so counts that do not fit it are found
    // before any record is read.
    keyconv::DescriptorReader source(fd);
    return runOnFile(o, source, keyconv::regularFileSize(fd), shown, &source, out, err);
}

} // namespace

int run(const std::vector<std::string> &args, keyconv::ByteDevice &out, std::string &err,
        int standard_input)
{
    Options options;
    Output output(out);
    int status = parseOptions(args, options, err);
    if (status == StatusOk)
        status = runOptions(options, output, err, standard_input);
    if (!output.flush()) {
        err += "zmapdump: cannot write to standard output\n";
        status = StatusWriteFailed;
    }
    return status;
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
