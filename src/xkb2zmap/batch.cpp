// SPDX-License-Identifier: MIT
// A batch: the registry and the Compose file are read once, the pairs are
// converted in child processes, several at once (--jobs), and written in
// their order, each through its own safe output as its result arrives; the
// index is written last. A pair that crashes or hangs its child costs only
// itself: a new child goes on with that child's pairs after it.
//
// Every file is made inside a descriptor of DIR, under a temporary name made
// with O_EXCL and no link followed, and renamed over whatever stands under
// its name: a link that another user planted in DIR is replaced, never
// written through. A lock file in DIR keeps a second run out while one
// writes there, and the index of an earlier run goes before the first file
// is replaced, so that an index never describes files it did not see made.
#include "batch.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/posix.h"
#include "platform/standarderror.h"
#include "platform/termination.h"
#include "steps.h"

namespace xkb2zmap {

namespace {

void appendEscaped(std::string &out, std::string_view part, bool dash_allowed)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < part.size(); ++i) {
        const auto c = static_cast<unsigned char>(part[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || c == '_' || c == '+' || c == '@' || (c == '.' && !(out.empty() && i == 0))
                           || (c == '-' && dash_allowed);
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 0xf];
        }
    }
}

struct Pair {
    std::string layout;
    std::string variant;
    std::string description;
};

// What became of a pair: one row of the index.
// The file field of a row whose pair wrote no file: no file name of a pair
// (all end in .zmap or .h) can be it.
const std::string NoFile = "-";

struct Row {
    std::string file;
    std::size_t mappings = 0;
    std::size_t compose = 0;
    std::size_t warnings = 0;
    int status = StatusOk;
};

// One line on a terminal, redrawn for each pair.
class Progress {
public:
    explicit Progress(const Streams &streams) : m_streams(streams) {}
    ~Progress() { clear(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void show(std::size_t done, std::size_t total, std::string_view name)
    {
        if (!m_streams.terminal)
            return;
        // Short enough for a terminal of 80 columns.
        constexpr std::size_t Longest = 50;
        const std::string shown = keyconv::escapeControlBytes(name.substr(0, Longest));
        write("\r\x1b[Kxkb2zmap: " + std::to_string(done) + "/" + std::to_string(total) + " done, converting "
              + shown);
        m_shown = true;
    }
    void clear()
    {
        if (m_shown)
            write("\r\x1b[K");
        m_shown = false;
    }

private:
    void write(std::string_view bytes) const
    {
        if (m_streams.progress)
            m_streams.progress(bytes);
        else
            m_streams.err(bytes);
    }

    const Streams &m_streams;
    bool m_shown = false;
};

// The lock of a DIR: a file in it, locked with flock(2) while a run writes
// there and removed by the run that holds it when it ends (by a signal as
// well). A run that locks a file that another has just removed tries again.
class DirectoryLock {
public:
    static constexpr const char *Name = ".xkb2zmap.lock";
    enum Outcome { Taken, Busy, Failed };

    DirectoryLock() = default;
    ~DirectoryLock()
    {
        if (!m_file.valid())
            return;
        keyconv::termination::Block block;
        struct stat st;
        if (::fstatat(m_directory, Name, &st, AT_SYMLINK_NOFOLLOW) == 0 && keyconv::FileId{st.st_dev, st.st_ino} == m_id)
            ::unlinkat(m_directory, Name, 0);
        m_removal.cancel();
    }
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;

    Outcome take(int directory)
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            keyconv::termination::Block block;
            keyconv::FileDescriptor file(keyconv::posix::openFileAt(
                directory, Name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666));
            struct stat st;
            if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
                return Failed;
            if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
                return errno == EWOULDBLOCK ? Busy : Failed;
            const keyconv::FileId id{st.st_dev, st.st_ino};
            struct stat named;
            if (::fstatat(directory, Name, &named, AT_SYMLINK_NOFOLLOW) == 0
                && keyconv::FileId{named.st_dev, named.st_ino} == id) {
                m_file = std::move(file);
                m_directory = directory;
                m_id = id;
                m_removal = keyconv::termination::Removal(directory, Name, id);
                return Taken;
            }
        }
        return Failed;
    }

private:
    keyconv::FileDescriptor m_file;
    int m_directory = -1;
    keyconv::FileId m_id;
    keyconv::termination::Removal m_removal;
};

class Batch {
public:
    Batch(const Options &options, const Streams &streams)
        : m_o(options), m_report(streams), m_progress(streams),
          m_index_name(keyconv::path::join(options.directory, "index.tsv"))
    {
    }

    int run()
    {
        const std::string root = xkbRoot(m_o);
        if (auto failure = checkXkbRoot(root))
            return fail(*failure);
        ComposeSourceFile compose(m_o);
        if (auto failure = compose.open())
            return fail(*failure);
        // The directory is made when it is missing (its parent must exist).
        if (m_o.directory.find('\0') != std::string::npos
            || (::mkdir(m_o.directory.c_str(), 0777) != 0 && errno != EEXIST))
            return fail(unwritable(m_index_name));
        m_directory.reset(keyconv::posix::openFile(m_o.directory, O_RDONLY | O_DIRECTORY));
        if (!m_directory.valid())
            return fail(unwritable(m_index_name));
        if (auto failure = lockDirectory())
            return fail(*failure);
        keyconv::SafeOutput index(m_index_name, m_directory.get(), IndexName);
        if (!index.open())
            return fail(unwritable(m_index_name));

        // The registry names the pairs of --all, the descriptions and the
        // models and options; exotic layouts are only converted when named.
        auto loaded = loadRegistryIsolated(root, true, m_o.time_limit);
        if (const auto *failure = std::get_if<Failure>(&loaded))
            return fail(*failure);
        const Registry &registry = std::get<Registry>(loaded);
        if (m_o.model_given || !m_o.options.empty()) {
            const auto unknown = unknownModelAndOptions(registry, m_o.model, m_o.options);
            if (!unknown.empty()) {
                std::string message;
                for (const std::string &u : unknown)
                    message += "xkb2zmap: " + u + "\n";
                return fail({StatusUnknownNames, message});
            }
        }
        const std::vector<Pair> pairs = choosePairs(registry, root);

        if (auto failure = compose.read())
            return fail(*failure);
        for (const std::string &line : compose.warnings())
            m_report.warning(line);
        // Looked up once here instead of in every conversion.
        if (compose.input())
            compose.input()->lines();

        std::vector<Row> rows;
        rows.reserve(pairs.size());
        const ChildLimits limits = conversionLimits(m_o.time_limit);
        const auto show = [&](std::size_t i) {
            if (i < pairs.size())
                m_progress.show(i, pairs.size(), layoutDisplayName(pairs[i].layout, pairs[i].variant));
        };
        // From here on the old index would describe files that are replaced.
        ::unlinkat(m_directory.get(), IndexName, 0);
        show(0);
        runIsolatedEach(
            pairs.size(),
            [&](std::size_t i) { return convertLayout(job(root, pairs[i], compose.input())).encode(); },
            [&](std::size_t i, ChildOutcome outcome) {
                rows.push_back(take(pairs[i], std::move(outcome), limits));
                show(i + 1);
            },
            limits, jobs());
        int worst = StatusOk;
        std::size_t converted = 0;
        for (const Row &r : rows) {
            worst = std::max(worst, r.status);
            converted += r.status == StatusOk ? 1 : 0;
        }
        m_progress.clear();

        const bool indexed = writeOutput(index, pairs, rows);
        if (!indexed) {
            m_report.failure(Failure{StatusWriteFailed, index.failureNote() + "Generating the index failed.\n"});
            worst = StatusWriteFailed;
        } else {
            index.close();
        }
        std::string summary = "Converted " + std::to_string(converted) + " of " + std::to_string(pairs.size())
                              + " layouts into " + quotedName("'", m_o.directory, "'");
        if (converted < pairs.size()) {
            summary += "; " + std::to_string(pairs.size() - converted) + " failed";
            if (indexed)
                summary += " (see " + quotedName("'", m_index_name, "'") + ")";
        }
        if (!m_left_out.empty()) {
            summary += "; left out, without layout data:";
            for (const std::string &name : m_left_out) {
                summary += ' ';
                summary += keyconv::escapeControlBytes(name);
            }
        }
        m_report.text(summary + ".\n");
        return worst;
    }

private:
    static constexpr const char *IndexName = "index.tsv";

    // One run at a time in DIR: the lock is held until this run ends. A run
    // that finds it taken ends at once rather than wait for a run that may
    // take hours.
    std::optional<Failure> lockDirectory()
    {
        const std::string shown = keyconv::path::join(m_o.directory, DirectoryLock::Name);
        switch (m_lock.take(m_directory.get())) {
        case DirectoryLock::Taken:
            return std::nullopt;
        case DirectoryLock::Busy:
            return Failure{StatusUnwritable, quotedName("Another run is writing into '", m_o.directory, "'")
                                                 + "; try again when it has ended.\n"};
        case DirectoryLock::Failed:
            break;
        }
        return Failure{StatusUnwritable, quotedName("Could not lock '", shown, "'")
                                             + ": it must be a regular file that can be opened for writing.\n"};
    }

    // The number of children at once: as asked, or one for each processor
    // online.
    std::size_t jobs() const
    {
        if (m_o.jobs != 0)
            return m_o.jobs;
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        return online > 0 ? std::size_t(online) : 1;
    }

    // Whether the data has symbols for `layout`: the registry also lists
    // placeholders ("custom", the place for a layout of one's own) that
    // none is installed for. Only a plain name that is surely missing
    // counts; anything else is left to the conversion to tell.
    static bool hasNoSymbols(const std::string &root, const std::string &layout)
    {
        if (layout.empty() || layout == "." || layout == ".."
            || layout.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
            return false;
        const std::string file = keyconv::path::join(keyconv::path::join(root, "symbols"), layout);
        struct stat st;
        return ::stat(file.c_str(), &st) != 0 && errno == ENOENT;
    }

    std::vector<Pair> choosePairs(const Registry &registry, const std::string &root)
    {
        std::vector<Pair> pairs;
        if (m_o.all) {
            for (const Registry::Layout &l : registry.layouts()) {
                if (l.exotic)
                    continue;
                if (hasNoSymbols(root, l.name)) {
                    m_left_out.push_back(layoutDisplayName(l.name, l.variant));
                    continue;
                }
                pairs.push_back(Pair{l.name, l.variant, l.description});
            }
            return pairs;
        }
        for (const LayoutName &name : m_o.batch) {
            const bool seen = std::any_of(pairs.begin(), pairs.end(), [&](const Pair &p) {
                return p.layout == name.layout && p.variant == name.variant;
            });
            if (!seen)
                pairs.push_back(Pair{name.layout, name.variant, registry.description(name.layout, name.variant)});
        }
        return pairs;
    }

    Job job(const std::string &root, const Pair &pair, const ComposeInput *compose) const
    {
        Job job;
        job.root = root;
        job.display = layoutDisplayName(pair.layout, pair.variant);
        job.names = LayoutNames{m_o.model, pair.layout, pair.variant, m_o.options};
        job.verbose = m_o.verbose;
        job.compose = compose;
        return job;
    }

    // Writes what the child made of a pair.
    Row take(const Pair &pair, ChildOutcome outcome, const ChildLimits &limits)
    {
        Row row;
        row.file = batchFileName(pair.layout, pair.variant, m_o.header);
        const std::string display = layoutDisplayName(pair.layout, pair.variant);
        const std::string name = keyconv::path::join(m_o.directory, row.file);
        const std::string what = quotedName("Could not compile layout '", display, "'");
        try {
            keyconv::SafeOutput output(name, m_directory.get(), row.file);
            if (!output.open()) {
                row.status = report(unwritable(name));
                return row;
            }
            const Conversion c = conversionFrom(std::move(outcome), what, limits);
            row.warnings = c.warnings.size();
            if (c.status != StatusOk) {
                m_progress.clear();
                m_report.failure(c);
                row.status = c.status;
                return row;
            }
            if (m_o.verbose) {
                m_progress.clear();
                for (const std::string &line : c.warnings)
                    m_report.warning(line);
                m_report.text(summary(display, int(c.warnings.size()), c.unlisted));
            }
            if (!xkb2zmap::writeOutput(output, c, m_o.header)) {
                row.status = report(writeFailed(output));
                return row;
            }
            output.close();
            // Counted only for a file that this run wrote.
            row.mappings = c.keymap.size();
            row.compose = c.compose.size();
        } catch (const std::bad_alloc &) {
            m_progress.clear();
            m_report.text(what);
            m_report.text(": out of memory.\n");
            row.status = StatusUnknownNames;
        }
        return row;
    }

    bool writeOutput(keyconv::SafeOutput &index, const std::vector<Pair> &pairs, const std::vector<Row> &rows)
    {
        try {
            std::string text = "layout\tvariant\tdescription\tfile\tmappings\tcompose\twarnings\tstatus\n";
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const Pair &p = pairs[i];
                const Row &r = rows[i];
                // A pair that failed wrote no file: its row names none.
                const std::string &file = r.status == StatusOk ? r.file : NoFile;
                text += tsvField(p.layout) + "\t" + tsvField(p.variant) + "\t" + tsvField(p.description) + "\t"
                        + file + "\t" + std::to_string(r.mappings) + "\t" + std::to_string(r.compose) + "\t"
                        + std::to_string(r.warnings) + "\t" + std::to_string(r.status) + "\n";
            }
            return index.write([&](keyconv::OutputFile &f) { return f.writeBytes(text) && f.flush(); });
        } catch (const std::bad_alloc &) {
            return false;
        }
    }

    int report(const Failure &failure)
    {
        m_progress.clear();
        m_report.failure(failure);
        return failure.status;
    }

    int fail(const Failure &failure)
    {
        m_report.failure(failure);
        return failure.status;
    }

    const Options &m_o;
    Reporter m_report;
    Progress m_progress;
    std::string m_index_name;
    keyconv::FileDescriptor m_directory;
    DirectoryLock m_lock;
    // Registry entries of --all without layout data, left out.
    std::vector<std::string> m_left_out;
};

} // namespace

std::string batchFileName(std::string_view layout, std::string_view variant, bool header)
{
    std::string name;
    appendEscaped(name, layout, false);
    if (!variant.empty()) {
        name += '-';
        appendEscaped(name, variant, true);
    }
    name += header ? ".h" : ".zmap";
    return name;
}

int runBatch(const Options &options, const Streams &streams)
{
    return Batch(options, streams).run();
}

} // namespace xkb2zmap
