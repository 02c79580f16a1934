// SPDX-License-Identifier: MIT
#pragma once
// Runs the keyconv binary (or another program) as a child process and
// collects its exit status, standard output and standard error.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct RunResult {
    int status = -1;      // exit status, or -1 when the child did not exit normally
    int signal = 0;       // the signal that ended the child, 0 when it exited
    std::string out;      // standard output
    std::string err;      // standard error
};

struct ChildOptions {
    std::string cwd;                  // working directory; empty: the current one
    bool terminal_stderr = false;     // standard error is a pseudo-terminal (no output processing)
    bool terminal_stdout = false;     // standard output is one too
    std::vector<int> ignored_signals; // ignored from the start, as under nohup
    std::vector<int> blocked_signals; // blocked when the program starts, as a launcher may leave them
    std::vector<int> pending_signals; // blocked, and already raised once, when the program starts
    std::vector<std::string> environment; // NAME=value, added to (or replacing) the inherited ones
};

// A program running in the background. Standard input is /dev/null; standard
// output and standard error are collected by finish(). Every signal starts
// with its default action and unblocked, whatever the test runner inherited,
// except those the options ask to ignore, block or leave pending. No core
// file is written.
class Child {
public:
    Child(const std::string &program, const std::vector<std::string> &args,
          const ChildOptions &options = {});
    ~Child(); // kills a child that is still running
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return m_pid; }
    // False once the child has ended (it is then reaped).
    bool running();
    // Sends `sig` to the child.
    bool kill(int sig) const;
    // Waits until the child sleeps (in a read that waits for input, for a
    // program that waits nowhere else); false if it ended first.
    bool waitUntilSleeping();
    // Reads the child's output to the end and waits for it.
    RunResult finish();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::optional<int> m_wait_status;
};

// A named pipe that a child reads as an input while the test writes to it.
// The test holds it open for reading as well, so the child's reads wait for
// the test instead of ending; close() ends the input.
class FeedPipe {
public:
    explicit FeedPipe(const std::string &path);
    ~FeedPipe() { close(); }
    FeedPipe(const FeedPipe &) = delete;
    FeedPipe &operator=(const FeedPipe &) = delete;

    bool valid() const { return m_fd >= 0; }
    // Writes `bytes`; false when `reader` ended before it took them.
    bool write(std::string_view bytes, Child &reader);
    // Writes comment lines, more than the pipe holds: on return `reader` has
    // been reading this pipe, so it has opened its output and not yet
    // written it.
    bool waitUntilReading(Child &reader);
    void close();

private:
    int m_fd = -1;
};

// Runs `program` with `args` (not including the program name) in directory
// `cwd` (empty: the current one), and waits for it.
RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::string &cwd = std::string());

// Runs the keyconv binary that this build produced.
RunResult runKeyconv(const std::vector<std::string> &args, const std::string &cwd = std::string());

// A fresh temporary directory, removed with its contents when destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return m_path; }
    // Writes `bytes` to path()/name (creating subdirectories) and returns the full path.
    std::string write(const std::string &name, const std::string &bytes) const;
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs keyconv as the unprivileged user "nobody" (through setpriv) when the
// tests run as root, so that permission bits count; as the current user
// otherwise. As root it runs a copy of the binary from a directory of its own
// that every user may enter: the build tree may sit where only its owner can
// go (a checkout in /root or in a mktemp -d directory).
class UnprivilegedKeyconv {
public:
    UnprivilegedKeyconv();
    // Runs keyconv with `args` in `cwd`, in a shell that first runs the
    // commands in `setup` when given. nullopt when keyconv cannot be run so
    // here; reason() then says why.
    std::optional<RunResult> run(const std::vector<std::string> &args, const std::string &cwd,
                                 const std::string &setup = std::string());
    const std::string &reason() const { return m_reason; }

private:
    TempDir m_dir;
    std::string m_binary;
    std::string m_reason;
};

std::string readFile(const std::string &path);
bool fileExists(const std::string &path);
// The names in a directory, sorted.
std::vector<std::string> listing(const std::string &dir);

} // namespace testsupport
