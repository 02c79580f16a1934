#pragma once
// The output file of a run. It is opened (and created if missing) before any
// input is read, but never truncated up front: a regular file is replaced
// atomically once the whole output has been written, so a failed run leaves
// an existing output exactly as it was and removes one it created.

#include <functional>
#include <string>

#include "platform/file.h"

namespace keyconv {

class SafeOutput {
public:
    explicit SafeOutput(std::string name) : m_name(std::move(name)), m_file(m_name) {}
    SafeOutput(const SafeOutput &) = delete;
    SafeOutput &operator=(const SafeOutput &) = delete;

    // Opens for writing without truncating; false when that is impossible.
    bool open();

    // Runs `writer` on the destination and puts the result in place. False
    // when the writer or anything around it failed; the output is then as it
    // was before the run (or removed, when the run created it).
    bool write(const std::function<bool(OutputFile &)> &writer);

    // The run failed before writing: undo the creation of the output.
    void abandon();

    // Closes the output; the result of closing is not a failure of the run.
    void close() { m_file.close(); }

private:
    bool writeInPlace(const std::function<bool(OutputFile &)> &writer);

    std::string m_name;
    OutputFile m_file;
    std::string m_target; // the file the name reaches, symbolic links followed
    bool m_created = false;
};

} // namespace keyconv
