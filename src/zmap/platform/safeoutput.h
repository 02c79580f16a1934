// SPDX-License-Identifier: MIT
#pragma once
// The output file of a run. It is opened (and created if missing) before any
// input is read, but never truncated up front: a regular file is replaced
// atomically once the whole output has been written and put on the device,
// so a failed run leaves an existing output exactly as it was and removes one
// it created, and a power cut leaves either the old file or the new one.
//
// The file to replace is found once, when the output is opened: the entry
// the name reaches (symbolic links followed) in a directory held open from
// then on, checked to be the very file opened. Its permission bits and owner,
// and the place of the temporary file and the rename, all come from that one
// file, however the name or its directories change during the run.
//
// A name that reaches one of the process's own open descriptors
// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) is no file to
// replace: the output is written through that descriptor, at its offset and
// in its mode (append mode kept), as to a pipe or a device. Such an output
// gets nothing from a failed parse but cannot be kept whole when the write
// itself fails.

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
    // the name reaches no writable file, a named pipe has no reader, the
    // name does not lead to the file it opened, or it names a descriptor of
    // the process that is not open for writing.
    bool open();

    // Runs `writer` on the destination and puts the result in place. False
    // when the writer or anything around it failed; the output is then as it
    // was before the run (or removed, when the run created it), unless
    // failureNote() says otherwise. `writer` runs more than once when the
    // output has to be written in place: to learn the size of the output,
    // then to write it. An exception from `writer` leaves the output the same
    // way and is passed on.
    //
    // In place means: the finished file cannot be renamed over the output
    // (no temporary file can be made beside it, or the rename is refused
    // although the file is writable). The output is then written over only
    // when its old bytes can be read back and the new size fits the file
    // size limit and, where the file system can tell, the free space;
    // otherwise the write fails before the file is touched. Only the old
    // bytes that the new ones cover are kept, in memory, to be put back.
    bool write(const std::function<bool(OutputFile &)> &writer);

    // After a failed write(): one or more lines for standard error that tell
    // what the caller's own message cannot, such as why the output could not
    // be written in place, or that its old bytes could not be put back.
    // Empty when there is nothing to add.
    const std::string &failureNote() const { return m_note; }

    // The run failed before writing: undo the creation of the output.
    void abandon() noexcept;

    // Closes the output; the result of closing is not a failure of the run.
    void close() { m_file.close(); }

private:
    enum class Creation { Created, Raced, Failed };

    bool adoptOwnDescriptor(int fd);
    bool adoptExisting(FileDescriptor fd);
    Creation createMissing();
    bool writeInPlace(const std::function<bool(OutputFile &)> &writer);
    bool overwriteInPlace(const std::function<bool(OutputFile &)> &writer);
    bool refuseInPlace(std::string_view why);

    std::string m_name;
    OutputFile m_file;
    // Regular files only: where the output is replaced.
    std::optional<DirectoryEntry> m_entry;
    // The output is open for reading too, so its old bytes can be read back.
    bool m_readable = false;
    // The output this run created, until the run completes it.
    std::optional<FileId> m_created;
    termination::Removal m_created_removal;
    std::string m_note;
};

} // namespace keyconv
