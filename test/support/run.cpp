// SPDX-License-Identifier: MIT
#include "support/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Checked with access() in the constructor before any run goes through it, and put in front of the
// command only when the tests run as root.
constexpr const char *kSetpriv = "/usr/bin/setpriv";

// Reads both descriptors until each has ended; a pseudo-terminal ends with
// EIO once the child's side is closed.
void collect(int out, int err, RunResult &r)
{
    // Both streams are polled together so that a child filling one pipe cannot stall while the
    // test waits on the other; a slot whose fd is set to -1 is ignored by poll.
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string *sinks[2] = {&r.out, &r.err};
    int open_count = 2;
    while (open_count > 0) {
        // Any poll failure other than EINTR ends collection with what has been read so far.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR count as readable too, so a closed writer side leads to the read
            // that returns 0 or an error and ends that stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

// A pseudo-terminal that passes bytes through unchanged; the master and the
// slave side, or -1s.
std::pair<int, int> openTerminal()
{
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal; O_CLOEXEC keeps
    // the master out of the child after exec.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return {-1, -1};
    const char *name = nullptr;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr) {
        close(master);
        return {-1, -1};
    }
    // The slave is opened in the parent so that its settings can be changed before the child gets
    // it as standard output or error.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t;
    if (slave < 0 || tcgetattr(slave, &t) != 0) {
        close(master);
        if (slave >= 0)
            close(slave);
        return {-1, -1};
    }
    // With OPOST cleared, a "\n" the child writes reaches the master as "\n" instead of "\r\n", so
    // output compares as with a pipe.
    t.c_oflag &= ~tcflag_t(OPOST);
    tcsetattr(slave, TCSANOW, &t);
    return {master, slave};
}

} // namespace

// On any failure the constructor returns with m_pid still -1, so finish() gives a default
// RunResult with status -1.
Child::Child(const std::string &program, const std::vector<std::string> &args,
             const ChildOptions &options)
{
    // errpipe starts at -1 so that the check below catches both a failed terminal and a failed
    // pipe.
    int outpipe[2], errpipe[2] = {-1, -1};
    if (options.terminal_stdout) {
        const auto [master, slave] = openTerminal();
        outpipe[0] = master;
        outpipe[1] = slave;
        if (master < 0)
            return;
    } else if (pipe2(outpipe, O_CLOEXEC) != 0) {
        return;
    }
    if (options.terminal_stderr) {
        const auto [master, slave] = openTerminal();
        errpipe[0] = master;
        errpipe[1] = slave;
    } else if (pipe2(errpipe, O_CLOEXEC) != 0) {
        errpipe[0] = errpipe[1] = -1;
    }
    // The error side failed: the output side already made is closed before giving up.
    if (errpipe[0] < 0) {
        close(outpipe[0]);
        close(outpipe[1]);
        return;
    }
    // Everything the child needs is made before fork: after it, only calls
    // that are safe in a forked copy of a process.
    std::vector<char *> argv;
    // argv and envp only point into program, args, options.environment and environ, all still
    // alive when the child calls execve.
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const auto &setting : options.environment)
        envp.push_back(const_cast<char *>(setting.c_str()));
    // An inherited entry is kept unless a setting names the same variable: with "LANG=C" the
    // inherited "LANG=en_US.UTF-8" is dropped, while "LANGUAGE=x" stays, because the compared
    // prefix includes the "=".
    for (char **inherited = environ; *inherited; ++inherited) {
        const std::string_view entry(*inherited);
        const auto replaced = [&](const std::string &setting) {
            const std::size_t eq = setting.find('=');
            // A setting without "=" gives eq == npos, so the size test fails and it replaces
            // nothing.
            return entry.size() > eq
                   && entry.substr(0, eq + 1) == std::string_view(setting).substr(0, eq + 1);
        };
        if (std::none_of(options.environment.begin(), options.environment.end(), replaced))
            envp.push_back(*inherited);
    }
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outpipe[1], 1);
        dup2(errpipe[1], 2);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        // A failed chdir exits with 127 like a failed execve, so the test sees a program that
        // never started.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(127);
        // exec resets caught signals but keeps ignored ones ignored, so this loop is what undoes
        // an ignore inherited from the test runner.
        for (int sig = 1; sig < NSIG; ++sig)
            signal(sig, SIG_DFL);
        for (int sig : options.ignored_signals)
            signal(sig, SIG_IGN);
        // A core size limit of 0 means a child ended by a signal such as SIGABRT leaves no core
        // file.
        const rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        sigset_t mask;
        sigemptyset(&mask);
        for (int sig : options.blocked_signals)
            sigaddset(&mask, sig);
        for (int sig : options.pending_signals)
            sigaddset(&mask, sig);
        // The mask replaces the inherited one; pending signals are blocked before they are raised,
        // so they stay pending through execve instead of acting now.
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        for (int sig : options.pending_signals)
            raise(sig);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent drops the write ends so that collect() sees end of file once the child closes its
    // own.
    close(outpipe[1]);
    close(errpipe[1]);
    if (pid < 0) {
        close(outpipe[0]);
        close(errpipe[0]);
        return;
    }
    m_pid = pid;
    m_out = outpipe[0];
    m_err = errpipe[0];
}

Child::~Child()
{
    if (m_pid > 0 && running()) {
        ::kill(m_pid, SIGKILL);
        finish();
    }
    if (m_out >= 0)
        close(m_out);
    if (m_err >= 0)
        close(m_err);
}

bool Child::running()
{
    // A stored wait status means the child is already reaped; calling waitpid again is not needed.
    if (m_pid <= 0 || m_wait_status)
        return false;
    int st = 0;
    // WNOHANG gives 0 while the child runs; the child's pid means it ended and the status is kept
    // for finish(); -1 reads as not running.
    const pid_t r = waitpid(m_pid, &st, WNOHANG);
    if (r == m_pid)
        m_wait_status = st;
    return r == 0;
}

bool Child::kill(int sig) const { return m_pid > 0 && ::kill(m_pid, sig) == 0; }

bool Child::waitUntilSleeping()
{
    const std::string stat_path = "/proc/" + std::to_string(m_pid) + "/stat";
    while (running()) {
        // The state follows the command name in parentheses, which may
        // hold anything: look after the last ")".
        const std::string stat = readFile(stat_path);
        const std::size_t close = stat.rfind(')');
        // In "1234 (key conv) S 1 ...", rfind finds the ")" and close + 2 is the state letter; 'S'
        // is an interruptible sleep.
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S')
            return true;
        // Only paces the loop; nothing depends on how long it takes.
        usleep(1000);
    }
    return false;
}

RunResult Child::finish()
{
    RunResult r;
    if (m_pid <= 0)
        return r;
    // Output is read to the end before waiting, so a child blocked writing to a full pipe can
    // still finish.
    if (m_out >= 0 && m_err >= 0) {
        collect(m_out, m_err, r);
        m_out = m_err = -1;
    }
    if (!m_wait_status) {
        int st = 0;
        while (waitpid(m_pid, &st, 0) < 0 && errno == EINTR) {
        }
        m_wait_status = st;
    }
    // WEXITSTATUS only for a normal exit, WTERMSIG only for a signal; the other field keeps its
    // default.
    r.status = WIFEXITED(*m_wait_status) ? WEXITSTATUS(*m_wait_status) : -1;
    r.signal = WIFSIGNALED(*m_wait_status) ? WTERMSIG(*m_wait_status) : 0;
    return r;
}

FeedPipe::FeedPipe(const std::string &path)
{
    // mkfifo fails when the path exists, leaving m_fd at -1 and valid() false. O_RDWR opens
    // without waiting for a reader and keeps one, so the child never sees end of file early;
    // O_NONBLOCK turns a full pipe into EAGAIN.
    if (mkfifo(path.c_str(), 0644) == 0)
        m_fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

bool FeedPipe::write(std::string_view bytes, Child &reader)
{
    while (m_fd >= 0 && !bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        // A write of 0 bytes, EAGAIN or EINTR falls through to waiting; any other error fails.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The pipe is full: wait for the reader, unless it is gone. This
        // only paces the loop; nothing depends on how long it takes.
        if (!reader.running())
            return false;
        pollfd pfd{m_fd, POLLOUT, 0};
        // Waits at most 50 ms for room, then tries again, checking the reader each round.
        poll(&pfd, 1, 50);
    }
    return m_fd >= 0;
}

bool FeedPipe::waitUntilReading(Child &reader)
{
    // F_GETPIPE_SZ gives the pipe's capacity in bytes (Linux).
    const int capacity = fcntl(m_fd, F_GETPIPE_SZ);
    if (capacity <= 0)
        return false;
    // Each line is 2 + 61 + 1 = 64 bytes; with a 65536-byte pipe the loop stops at 69632 bytes
    // (1088 lines), more than the pipe holds, so the write only completes once the child has read
    // from it.
    const std::string line = "# " + std::string(61, '-') + "\n";
    std::string comments;
    while (comments.size() < static_cast<std::size_t>(capacity) + 4096)
        comments += line;
    return write(comments, reader);
}

void FeedPipe::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::string &cwd)
{
    ChildOptions options;
    options.cwd = cwd;
    return Child(program, args, options).finish();
}

RunResult runKeyconv(const std::vector<std::string> &args, const std::string &cwd)
{
    return runProgram(KEYCONV_BINARY, args, cwd);
}

TempDir::TempDir()
{
    // mkdtemp replaces the XXXXXX in the string's own buffer, which is why data() is passed.
    std::string tmpl = (std::filesystem::temp_directory_path() / "keyconv-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr)
        std::abort();
    m_path = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Make everything removable again, whatever a test did to permissions.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Each directory gets owner read, write and search added so remove_all can list and unlink
        // its entries; symlinks are not followed. An error ends the walk.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::write(const std::string &name, const std::string &bytes) const
{
    const std::filesystem::path p = std::filesystem::path(m_path) / name;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

UnprivilegedKeyconv::UnprivilegedKeyconv()
    : m_binary(KEYCONV_BINARY)
{
    // Not root: the build's binary runs as it is and m_reason stays empty.
    if (geteuid() != 0)
        return;
    if (access(kSetpriv, X_OK) != 0) {
        m_reason = std::string(kSetpriv) + " is not there to drop root's privileges";
        return;
    }
    namespace fs = std::filesystem;
    const std::string copy = m_dir.file("keyconv");
    std::error_code ec;
    fs::copy_file(KEYCONV_BINARY, copy, ec);
    if (!ec)
        fs::permissions(m_dir.path(), fs::perms(0755), ec);
    if (ec) {
        m_reason = "cannot copy the binary to " + copy + ": " + ec.message();
        return;
    }
    m_binary = copy;
}

std::optional<RunResult> UnprivilegedKeyconv::run(const std::vector<std::string> &args,
                                                  const std::string &cwd, const std::string &setup)
{
    if (!m_reason.empty())
        return std::nullopt;
    const bool root = geteuid() == 0;
    std::vector<std::string> all;
    if (root)
        all = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    // After "sh -c script", the binary becomes $0 and args become $@, so the final exec replaces
    // the shell with keyconv and the same arguments once the setup commands ran.
    if (!setup.empty())
        all.insert(all.end(), {"/bin/sh", "-c", setup + "\nexec \"$0\" \"$@\""});
    all.push_back(m_binary);
    all.insert(all.end(), args.begin(), args.end());
    // The first word is the program; the rest are its arguments.
    const std::string program = all.front();
    all.erase(all.begin());
    RunResult r = runProgram(program, all, cwd);
    // keyconv's own statuses end at 5: 126 and 127 are the shell's or
    // setpriv's "cannot execute" and "not found".
    if (root && (r.status == 126 || r.status == 127 || r.err.find("setpriv:") != std::string::npos)) {
        // m_reason stays set, so every later run() returns nullopt at once.
        m_reason = "user nobody cannot run " + m_binary + " in " + cwd + " (status " +
                   std::to_string(r.status) + "): " + r.err;
        return std::nullopt;
    }
    return r;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A file that cannot be opened yields an empty string.
    ss << in.rdbuf();
    return ss.str();
}

bool fileExists(const std::string &path)
{
    std::error_code ec;
    // symlink_status does not follow the link, so a dangling symlink counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::vector<std::string> listing(const std::string &dir)
{
    std::vector<std::string> names;
    // Without an error code this throws when `dir` cannot be opened; sorting makes the order
    // independent of the filesystem.
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
