// SPDX-License-Identifier: MIT
#pragma once
// The output file of a run. It is opened (and created if missing) before any
// input is read, but never truncated up front: a regular file is replaced
// atomically once the whole output has been written, so a failed run leaves
// an existing output exactly as it was and removes one it created.
//
// The file to replace is found once, when the output is opened: the entry
// the name reaches (symbolic links followed) in a directory held open from
// then on, checked to be the very file opened. Its permission bits and owner,
// and the place of the temporary file and the rename, all come from that one
// file, however the name or its directories change during the run.

#include <functional>
#include <optional>
#include <string>

#include "platform/directoryentry.h"
#include "platform/file.h"
#include "platform/termination.h"

namespace keyconv {

class SafeOutput {
public:
    explicit SafeOutput(std::string name) : m_name(std::move(name)), m_file(m_name) {}
    // An output that this run created and did not complete is removed.
    ~SafeOutput() { abandon(); }
    SafeOutput(const SafeOutput &) = delete;
    SafeOutput &operator=(const SafeOutput &) = delete;

    // Opens for writing without truncating; false when that is impossible:
    // the name reaches no writable file, a named pipe has no reader, or the
    // name does not lead to the file it opened.
    bool open();

    // Runs `writer` on the destination and puts the result in place. False
    // when the writer or anything around it failed; the output is then as it
    // was before the run (or removed, when the run created it). `writer` runs
    // a second time when the finished file cannot be renamed over the output
    // and the output is written in place instead. An exception from `writer`
    // leaves the output the same way and is passed on.
    bool write(const std::function<bool(OutputFile &)> &writer);

    // The run failed before writing: undo the creation of the output.
    void abandon() noexcept;

    // Closes the output; the result of closing is not a failure of the run.
    void close() { m_file.close(); }

private:
    enum class Creation { Created, Raced, Failed };

    bool adoptExisting(FileDescriptor fd);
    Creation createMissing();
    bool writeInPlace(const std::function<bool(OutputFile &)> &writer);

    std::string m_name;
    OutputFile m_file;
    // Regular files only: where the output is replaced.
    std::optional<DirectoryEntry> m_entry;
    // The output this run created, until the run completes it.
    std::optional<FileId> m_created;
    termination::Removal m_created_removal;
};

} // namespace keyconv
