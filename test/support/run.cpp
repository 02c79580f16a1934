#include "support/run.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {
constexpr const char *kSetpriv = "/usr/bin/setpriv";
}

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::string &cwd)
{
    int outpipe[2], errpipe[2];
    RunResult r;
    if (pipe(outpipe) != 0 || pipe(errpipe) != 0)
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outpipe[1], 1);
        dup2(errpipe[1], 2);
        close(outpipe[0]);
        close(errpipe[0]);
        close(outpipe[1]);
        close(errpipe[1]);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(127);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outpipe[1]);
    close(errpipe[1]);
    pollfd fds[2] = {{outpipe[0], POLLIN, 0}, {errpipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&r.out, &r.err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

RunResult runKeyconv(const std::vector<std::string> &args, const std::string &cwd)
{
    return runProgram(KEYCONV_BINARY, args, cwd);
}

TempDir::TempDir()
{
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
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

UnprivilegedKeyconv::UnprivilegedKeyconv()
    : m_binary(KEYCONV_BINARY)
{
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
    if (!setup.empty())
        all.insert(all.end(), {"/bin/sh", "-c", setup + "\nexec \"$0\" \"$@\""});
    all.push_back(m_binary);
    all.insert(all.end(), args.begin(), args.end());
    const std::string program = all.front();
    all.erase(all.begin());
    RunResult r = runProgram(program, all, cwd);
    // keyconv's own statuses end at 5: 126 and 127 are the shell's or
    // setpriv's "cannot execute" and "not found".
    if (root && (r.status == 126 || r.status == 127 || r.err.find("setpriv:") != std::string::npos)) {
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
    ss << in.rdbuf();
    return ss.str();
}

bool fileExists(const std::string &path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

} // namespace testsupport
