#pragma once
// Runs the keyconv binary (or another program) as a child process and
// collects its exit status, standard output and standard error.

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    int status = -1;      // exit status, or -1 when the child did not exit normally
    std::string out;      // standard output
    std::string err;      // standard error
};

// Runs `program` with `args` (not including the program name) in directory
// `cwd` (empty: the current one).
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

} // namespace testsupport
