// SPDX-License-Identifier: MIT
// Arbitrary bytes as a zmap file, through everything zmapdump does with one:
// the consumer's loader, zmapdump's own reader (from a file of known size and
// from a stream), the check, the listing, the header source, the keymap
// source, the picture, the comparison, the --key and --char answers and the
// whole command line. Besides the sanitizers' findings it checks that the
// two readers agree on what is a zmap and on its records, that a file read
// as a stream gets the same verdict as with its size known, that keyconv's
// own reader makes of the keymap source exactly the records it says it
// wrote (all of them when it says the round trip is exact) wherever the
// source says keyconv reads it, that the picture
// is UTF-8 with its markup intact, that every output has the shape it
// promises, and that the exit statuses are those of the documented set.
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "../check.h"
#include "diff.h"
#include "keyboardmap.h"
#include "kmap.h"
#include "model/format.h"
#include "model/mappingtable.h"
#include "platform/file.h"
#include "platform/posix.h"
#include "reader.h"
#include "reader/keymapreader.h"
#include "svg.h"
#include "writers/headerwriter.h"
#include "writers/zmapwriter.h"
#include "zmapdump.h"

namespace {

using namespace ZKeyboardMap;

struct ReadResult {
    std::optional<zmapdump::Problem> problem;
    Zmap zmap;
};

// zmapdump's reader over the bytes, with the size told or not, taking the
// compose records in small batches so that batch ends fall inside the data.
ReadResult readAll(std::string_view bytes, bool size_known)
{
    keyconv::MemoryDevice source{std::string(bytes)};
    zmapdump::ZmapReader reader(source, size_known ? std::optional<uint64_t>(bytes.size())
                                                   : std::nullopt);
    ReadResult r;
    if (reader.readHeader() && reader.readMappings(r.zmap.keymap)) {
        while (reader.readCompose(r.zmap.keycompose, 3)) {
        }
    }
    r.problem = reader.problem();
    return r;
}

bool sameRecords(const Zmap &a, const Zmap &b)
{
    if (a.keymap.size() != b.keymap.size() || a.keycompose.size() != b.keycompose.size())
        return false;
    for (std::size_t i = 0; i < a.keymap.size(); ++i) {
        const Mapping &x = a.keymap[i], &y = b.keymap[i];
        if (x.keycode != y.keycode || x.unicode != y.unicode || x.zvcode != y.zvcode
            || x.modifiers != y.modifiers || x.flags != y.flags || x.special != y.special)
            return false;
    }
    for (std::size_t i = 0; i < a.keycompose.size(); ++i) {
        const Composing &x = a.keycompose[i], &y = b.keycompose[i];
        if (x.first != y.first || x.second != y.second || x.result != y.result)
            return false;
    }
    return true;
}

std::size_t countLines(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += c == '\n';
    return n;
}

bool sameRecord(const Mapping &x, const Mapping &y)
{
    return x.keycode == y.keycode && x.unicode == y.unicode && x.zvcode == y.zvcode
           && x.modifiers == y.modifiers && x.flags == y.flags && x.special == y.special;
}

bool sameRule(const Composing &x, const Composing &y)
{
    return x.first == y.first && x.second == y.second && x.result == y.result;
}

// The keymap source of the map, read back by keyconv's reader: no warning,
// every record it makes is the map's record of that key code and modifier
// set (the last one given), every compose rule it makes is the next of the
// map's in order, and where the source says the round trip is exact, the
// zmap of what it read has the map's bytes.
void checkKmapSource(const Zmap &zmap, std::string_view bytes)
{
    zmapdump::KmapSource source("fuzz", zmap.keymap, static_cast<uint32_t>(zmap.keycompose.size()));
    std::string text = source.keys(zmap.keycompose, true);
    for (const Composing &c : zmap.keycompose)
        text += source.compose(c);
    // Text that needs kmap2zmap's own forms is for kmap2zmap alone, which
    // the kmap2zmap target reads back; keyconv is held to the text that
    // says it reads it too.
    if (text.find("\n# keyconv and kmap2zmap both make the same zmap of it.\n") == std::string::npos)
        return;
    const int fd = ::memfd_create("zmapdump-kmap", MFD_CLOEXEC);
    if (fd < 0)
        return;
    keyconv::FileDescriptor owned(fd);
    FUZZ_CHECK(keyconv::posix::writeAll(fd, text));
    keyconv::InputFile in("/proc/self/fd/" + std::to_string(fd));
    FUZZ_CHECK(in.open());
    keyconv::MappingTable keymap;
    std::vector<Composing> compose;
    int32_t warnings = 0;
    keyconv::KeymapReader reader(keymap, compose, warnings,
                                 keyconv::WarningLog([](std::string_view) {}));
    const bool parsed = reader.read(in);
    FUZZ_CHECK(warnings == 0);
    for (const Mapping &m : keymap.records()) {
        const Mapping *last = nullptr;
        for (const Mapping &original : zmap.keymap) {
            if (original.keycode == m.keycode && original.modifiers == m.modifiers)
                last = &original;
        }
        FUZZ_CHECK(last && sameRecord(*last, m));
    }
    std::size_t next = 0;
    for (const Composing &c : compose) {
        while (next < zmap.keycompose.size() && !sameRule(zmap.keycompose[next], c))
            ++next;
        FUZZ_CHECK(next < zmap.keycompose.size());
        ++next;
    }
    if (source.exact()) {
        FUZZ_CHECK(parsed);
        keyconv::MemoryDevice again;
        FUZZ_CHECK(keyconv::writeZmap(again, keymap.records(), compose));
        FUZZ_CHECK(again.bytes() == bytes);
    } else {
        FUZZ_CHECK(!source.report("fuzz").empty());
    }
}

// The picture: well-formed UTF-8 without control bytes but line ends, and
// as many markup starts as ends, which text that escaped nothing would break.
void checkSvg(const Zmap &zmap, zmapdump::Geometry geometry)
{
    const std::string svg = zmapdump::keyboardSvg(std::string("f\xff<&\n", 5), zmap.keymap,
                                                  static_cast<uint32_t>(zmap.keycompose.size()),
                                                  geometry);
    FUZZ_CHECK(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0) == 0);
    FUZZ_CHECK(svg.size() >= 7 && svg.compare(svg.size() - 7, 7, "</svg>\n") == 0);
    std::size_t opens = 0, closes = 0;
    for (std::size_t i = 0; i < svg.size(); ++i) {
        const auto c = static_cast<unsigned char>(svg[i]);
        FUZZ_CHECK(c >= 0x20 || c == '\n');
        opens += c == '<';
        closes += c == '>';
        if (c >= 0x80) {
            // A lead byte and its continuation bytes.
            const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
            FUZZ_CHECK(c >= 0xc2 && c <= 0xf4 && i + length <= svg.size());
            for (std::size_t k = 1; k < length; ++k)
                FUZZ_CHECK((static_cast<unsigned char>(svg[i + k]) & 0xc0) == 0x80);
            i += length - 1;
        }
    }
    FUZZ_CHECK(opens == closes);
}

// A map compared with itself has no difference; with one record changed, it has.
void checkDiff(const Zmap &zmap)
{
    keyconv::MemoryDevice same;
    FUZZ_CHECK(!zmapdump::writeDiff(same, "a", zmap, "b", zmap));
    FUZZ_CHECK(same.bytes().find("\nno difference: ") != std::string::npos);
    if (zmap.keymap.empty())
        return;
    Zmap changed = zmap;
    changed.keymap.back().unicode ^= 1;
    keyconv::MemoryDevice other;
    FUZZ_CHECK(zmapdump::writeDiff(other, "a", zmap, "b", changed));
    FUZZ_CHECK(other.bytes().find("\n+") != std::string::npos);
}

// Runs the whole command line on the bytes as standard input.
int runCommand(int fd, const std::vector<std::string> &args, std::string &out, std::string &err)
{
    FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
    std::vector<std::string> argv = {"zmapdump"};
    argv.insert(argv.end(), args.begin(), args.end());
    out.clear();
    err.clear();
    return zmapdump::run(argv, out, err, fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    Zmap loaded;
    const bool loads = loadZmap(bytes, loaded);
    const ReadResult sized = readAll(bytes, true);
    const ReadResult streamed = readAll(bytes, false);

    // A file read as a stream gets the verdict it gets with its size known,
    // and the same message, but where the stream is refused for a mapping
    // count that no table holds: a file that size tells its short end first.
    FUZZ_CHECK(sized.problem.has_value() == streamed.problem.has_value());
    if (sized.problem && streamed.problem->message.rfind("the header announces ", 0) != 0) {
        FUZZ_CHECK(sized.problem->offset == streamed.problem->offset);
        FUZZ_CHECK(sized.problem->message == streamed.problem->message);
    }
    // zmapdump's reader agrees with the loader, except that it refuses more
    // mapping records than a table holds (no input here is that large).
    FUZZ_CHECK(loads == !sized.problem.has_value());
    if (loads) {
        FUZZ_CHECK(sameRecords(loaded, sized.zmap));
        FUZZ_CHECK(sameRecords(loaded, streamed.zmap));
    }
    FUZZ_CHECK(zmapdump::checkHeader(bytes).empty() == loads);

    if (loads) {
        // At most the kept problems, each inside the file.
        const std::vector<zmapdump::Problem> problems = zmapdump::checkRecords(loaded);
        FUZZ_CHECK(problems.size() <= zmapdump::ProblemList::Kept);
        for (const zmapdump::Problem &p : problems)
            FUZZ_CHECK(p.offset < size);

        // The listing: a line per record, plus the counts, the title and an
        // empty line before each new key code, and the compose title.
        const std::string listing = zmapdump::describe(loaded, "fuzz");
        std::size_t groups = 0;
        for (std::size_t i = 0; i < loaded.keymap.size(); ++i)
            groups += i == 0 || loaded.keymap[i].keycode != loaded.keymap[i - 1].keycode;
        FUZZ_CHECK(countLines(listing)
                   == 1 + loaded.keymap.size() + (loaded.keymap.empty() ? 0 : 1 + groups)
                          + loaded.keycompose.size() + (loaded.keycompose.empty() ? 0 : 2));

        keyconv::MemoryDevice header;
        FUZZ_CHECK(keyconv::writeDefaultKeymapHeader(header, loaded.keymap, loaded.keycompose));
        FUZZ_CHECK(
            countLines(header.bytes()) == loaded.keymap.size() + loaded.keycompose.size() + 10);

        if (!loaded.keymap.empty()) {
            const std::string key
                = zmapdump::describeKey("fuzz", loaded.keymap, loaded.keymap.front().keycode);
            FUZZ_CHECK(key.find("mapping records\n") != std::string::npos);
        }
        for (const uint16_t c :
            { loaded.keymap.empty() ? uint16_t('a') : loaded.keymap.back().unicode,
                loaded.keycompose.empty() ? uint16_t(0xe9) : loaded.keycompose.front().result }) {
            zmapdump::CharacterQuery query(c);
            for (const Composing &r : loaded.keycompose)
                query.compose(r);
            const std::string answer = query.answer("fuzz", loaded.keymap);
            FUZZ_CHECK(answer.find(" in 'fuzz': ") != std::string::npos);
            // The details come after the same short answer.
            const std::string details = query.answer("fuzz", loaded.keymap, true);
            const std::size_t more = answer.find("(--verbose lists them)\n");
            const std::size_t short_part
                = more == std::string::npos ? answer.size() : answer.rfind("\n  and ", more) + 1;
            FUZZ_CHECK(details.compare(0, short_part, answer, 0, short_part) == 0);
        }
        checkKmapSource(loaded, bytes);
        checkSvg(loaded, zmapdump::Geometry::Iso);
        checkSvg(loaded, zmapdump::Geometry::Ansi);
        checkDiff(loaded);
    }

    // The start of the input as a --char argument and as a foreign file.
    std::string why;
    const std::string_view word = bytes.substr(0, 6);
    if (const std::optional<uint16_t> c = zmapdump::parseCharacter(word, why))
        FUZZ_CHECK(*c != keyconv::format::NoCharacter && why.empty());
    else
        FUZZ_CHECK(!why.empty());
    zmapdump::foreignHint(bytes, "fuzz");

    // The command line on the bytes as standard input: a regular file (a
    // memfd) whose size is known.
    const int fd = ::memfd_create("zmapdump-fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    keyconv::FileDescriptor owned(fd);
    FUZZ_CHECK(keyconv::posix::writeAll(fd, bytes));
    std::string out, err;
    const int status = runCommand(fd, {"-"}, out, err);
    FUZZ_CHECK(status == (loads ? zmapdump::StatusOk : zmapdump::StatusInvalid));
    if (loads)
        FUZZ_CHECK(out == zmapdump::describe(loaded, "standard input") && err.empty());
    else
        FUZZ_CHECK(out.empty() && err.rfind("zmapdump: standard input: byte ", 0) == 0);
    const int checked = runCommand(fd, {"--check", "-"}, out, err);
    FUZZ_CHECK(checked == zmapdump::StatusOk || checked == zmapdump::StatusInvalid);
    FUZZ_CHECK(
        (checked == zmapdump::StatusOk) == (loads && zmapdump::checkRecords(loaded).empty()));
    FUZZ_CHECK(countLines(err) <= zmapdump::ProblemList::Kept + 2);
    for (const std::vector<std::string> &args : { std::vector<std::string> { "--header", "-" },
             { "--key", "30", "-" }, { "--char", "U+00E9", "--verbose", "-" }, { "--svg", "-" } }) {
        const int s = runCommand(fd, args, out, err);
        FUZZ_CHECK(s == (loads ? zmapdump::StatusOk : zmapdump::StatusInvalid));
    }
    const int kmap = runCommand(fd, {"--kmap", "-"}, out, err);
    FUZZ_CHECK(loads ? (kmap == zmapdump::StatusOk) == err.empty()
                           && (kmap == zmapdump::StatusOk || kmap == zmapdump::StatusNotExact)
                     : kmap == zmapdump::StatusInvalid);
    // The file against itself, once through standard input and once by name:
    // the same, unless --check rejects it.
    const int diff = runCommand(fd, {"--diff", "-", "/proc/self/fd/" + std::to_string(fd)}, out, err);
    FUZZ_CHECK(diff == (checked == zmapdump::StatusOk ? zmapdump::DiffSame : zmapdump::DiffTrouble));
    return 0;
}
