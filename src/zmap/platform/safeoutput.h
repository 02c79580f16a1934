// SPDX-License-Identifier: MIT
#pragma once
// The output file of a run. It is opened before any input is read, but
// neither truncated nor created up front: the whole output is written to a
// temporary file beside it, put on the device, and only then renamed to the
// output's name. A failed run leaves an existing output exactly as it was and
// no new one; a power cut leaves either the old file or the new one; a run
// killed by SIGKILL, which nothing can clean up after, leaves at most its
// temporary file (a hidden name, `.NAME.XXXXXX` or `.keyconv.XXXXXX`),
// never an empty or partial output under the output's name.
//
// The file to replace is found once, when the output is opened: the entry
// the name reaches (symbolic links followed) in a directory held open from
// then on, checked to be the very file opened. Its permission bits and owner,
// and the place of the temporary file and the rename, all come from that one
// file, however the name or its directories change during the run.
//
// An output opened as an entry of a directory held open (the files of a
// batch) follows no link at all: whatever stands under its name (a link, a
// file of another user) is replaced by the new file, never written through
// nor kept, and the new file has the usual permission bits of a new file.
//
// A name that reaches one of the process's own open descriptors
// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) is no file to
// replace: the output is written through that descriptor, at its offset and
// in its mode (append mode kept), as to a pipe or a device. Such an output
// gets nothing from a failed parse but cannot be kept whole when the write
// itself fails.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/directoryentry.h"
#include "platform/file.h"
#include "platform/termination.h"

namespace keyconv {

class Temporary;

class SafeOutput {
public:
    explicit SafeOutput(std::string name);
    // The entry `entry` of the directory open on `directory` (which must stay
    // open until the output is written), shown as `name` in messages.
    SafeOutput(std::string name, int directory, std::string entry);
    // A temporary file this run made and did not complete is removed.
    ~SafeOutput();
    SafeOutput(const SafeOutput &) = delete;
    SafeOutput &operator=(const SafeOutput &) = delete;

    // Opens for writing without truncating; false when that is impossible:
    // the name reaches no writable file, a named pipe has no reader, the
    // name does not lead to the file it opened, or it names a descriptor of
    // the process that is not open for writing. A missing output (and any
    // entry of a directory held open) gets its temporary file here, so that
    // a directory that cannot take it is found before any input is read.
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

    // The run failed before writing: remove the temporary file made for it.
    void abandon() noexcept;

    // Closes the output; the result of closing is not a failure of the run.
    void close() { m_file.close(); }

private:
    enum class Creation { Prepared, Raced, Failed };

    bool adoptOwnDescriptor(int fd);
    bool adoptExisting(FileDescriptor fd);
    Creation prepareMissing();
    bool openInDirectory();
    bool writeFresh(const std::function<bool(OutputFile &)> &writer);
    bool overwriteInPlace(const std::function<bool(OutputFile &)> &writer);
    bool refuseInPlace(std::string_view why);

    std::string m_name;
    // An entry of a directory held open: its descriptor and the entry's name.
    int m_directory = -1;
    std::string m_entry_name;
    OutputFile m_file;
    // Regular files only: where the output is replaced.
    std::optional<DirectoryEntry> m_entry;
    // The output is open for reading too, so its old bytes can be read back.
    bool m_readable = false;
    // The temporary file of an output that is missing (or replaced whatever
    // stands there), until it takes the output's name.
    std::unique_ptr<Temporary> m_fresh;
    std::string m_note;
};

} // namespace keyconv
