// Command line and run sequence of zmapdump.
#include "zmapdump.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "platform/datastream.h"
#include "platform/file.h"
#include "platform/posix.h"
#include "writers/headerwriter.h"

#ifndef KEYCONV_VERSION
#define KEYCONV_VERSION "unknown"
#endif

namespace zmapdump {

namespace {

constexpr const char *UsageText =
    "Usage: zmapdump [--check | --header] <zmap>\n"
    "Shows a zmap keyboard map file as written by keyconv: one line per mapping\n"
    "record, grouped by key code, then the compose rules.\n"
    "\n"
    "  --check     only validate the file; report what is wrong and where\n"
    "  --header    print the file as the default keymap header source, as\n"
    "              keyconv --header writes it\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 bad command line, 2 file not readable,\n"
    "3 not a valid zmap, 4 standard output not writable.\n";

constexpr std::size_t ReadChunk = 64 * 1024;
// More problems than this are counted, not listed.
constexpr std::size_t MaxListedProblems = 50;

enum class Mode { Describe, Check, Header };

// Reads the file's bytes, but no more than the header promises plus one
// byte (enough to tell that the file is longer), so that a huge or endless
// file costs no more than a valid one would.
bool readZmapBytes(const std::string &name, std::string &bytes, std::string &error)
{
    keyconv::FileDescriptor fd(keyconv::posix::openFile(name, O_RDONLY));
    if (!fd.valid()) {
        error = std::strerror(errno);
        return false;
    }
    uint64_t limit = ZKeyboardMap::ZmapHeaderSize;
    bool header_seen = false;
    bytes.clear();
    for (;;) {
        if (!header_seen && bytes.size() >= ZKeyboardMap::ZmapHeaderSize) {
            header_seen = true;
            // A foreign header stops reading here; checkHeader says why.
            if (const std::optional<uint64_t> size = announcedSize(bytes))
                limit = *size + 1;
        }
        if (bytes.size() >= limit)
            break;
        const uint64_t want = limit - bytes.size();
        const std::size_t chunk = want < ReadChunk ? static_cast<std::size_t>(want) : ReadChunk;
        const std::size_t old = bytes.size();
        bytes.resize(old + chunk);
        const ssize_t n = keyconv::posix::readSome(fd.get(), bytes.data() + old, chunk);
        bytes.resize(old + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;
    }
    return true;
}

void reportProblems(const std::string &name, const std::vector<Problem> &problems,
                    std::string &err)
{
    for (std::size_t i = 0; i < problems.size() && i < MaxListedProblems; ++i)
        err += "zmapdump: " + name + ": byte " + std::to_string(problems[i].offset) + ": "
               + problems[i].message + "\n";
    if (problems.size() > MaxListedProblems)
        err += "zmapdump: " + name + ": " + std::to_string(problems.size() - MaxListedProblems)
               + " more problems not listed\n";
}

int usageError(const std::string &what, std::string &err)
{
    err += "zmapdump: " + what + "\nTry 'zmapdump --help' for more information.\n";
    return StatusUsage;
}

} // namespace

int run(const std::vector<std::string> &args, std::string &out, std::string &err)
{
    Mode mode = Mode::Describe;
    bool mode_given = false;
    std::vector<std::string> files;
    bool options_done = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help") {
            out += UsageText;
            return StatusOk;
        } else if (arg == "--version") {
            out += "zmapdump (keyconv) " KEYCONV_VERSION "\n";
            return StatusOk;
        } else if (arg == "--check" || arg == "--header") {
            const Mode wanted = arg == "--check" ? Mode::Check : Mode::Header;
            if (mode_given && mode != wanted)
                return usageError("--check and --header cannot be used together", err);
            mode = wanted;
            mode_given = true;
        } else {
            return usageError("unknown option '" + arg + "'", err);
        }
    }
    if (files.empty())
        return usageError("no zmap file given", err);
    if (files.size() > 1)
        return usageError("one zmap file at a time, not " + std::to_string(files.size()), err);
    const std::string &name = files.front();

    std::string bytes, error;
    if (!readZmapBytes(name, bytes, error)) {
        err += "zmapdump: cannot read '" + name + "': " + error + "\n";
        return StatusUnreadable;
    }
    std::vector<Problem> problems = checkHeader(bytes);
    ZKeyboardMap::Zmap zmap;
    if (problems.empty() && !ZKeyboardMap::loadZmap(bytes, zmap, &error))
        problems.push_back({0, error});
    if (!problems.empty()) {
        reportProblems(name, problems, err);
        return StatusInvalid;
    }

    switch (mode) {
    case Mode::Check:
        problems = checkRecords(zmap);
        if (!problems.empty()) {
            reportProblems(name, problems, err);
            return StatusInvalid;
        }
        out += name + ": valid zmap, " + std::to_string(zmap.keymap.size()) + " mapping records, "
               + std::to_string(zmap.keycompose.size()) + " compose rules\n";
        return StatusOk;
    case Mode::Header: {
        keyconv::MemoryDevice text;
        keyconv::writeDefaultKeymapHeader(text, zmap.keymap, zmap.keycompose);
        out += text.bytes();
        return StatusOk;
    }
    case Mode::Describe:
        out += describe(zmap, name);
        return StatusOk;
    }
    return StatusOk;
}

} // namespace zmapdump
