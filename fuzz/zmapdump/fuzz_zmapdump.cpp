// SPDX-License-Identifier: MIT
// Arbitrary bytes as a zmap file, through everything zmapdump does with one:
// the consumer's loader, zmapdump's own reader (from a file of known size and
// from a stream), the check, the listing, the header source, the --key and
// --char answers and the whole command line. Besides the sanitizers' findings
// it checks that the two readers agree on what is a zmap and on its records,
// that a file read as a stream gets the same verdict as with its size
// known, that every output has the shape it promises, and that the exit
// statuses are those of the documented set.
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "../check.h"
#include "keyboardmap.h"
#include "model/format.h"
#include "platform/file.h"
#include "platform/posix.h"
#include "reader.h"
#include "writers/headerwriter.h"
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
            FUZZ_CHECK(answer.find(" in 'fuzz': typed by ") != std::string::npos);
        }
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
             { "--key", "30", "-" }, { "--char", "U+00E9", "-" } }) {
        const int s = runCommand(fd, args, out, err);
        FUZZ_CHECK(s == (loads ? zmapdump::StatusOk : zmapdump::StatusInvalid));
    }
    return 0;
}
