// SPDX-License-Identifier: MIT
#include "isolation.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <new>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/file.h"
#include "platform/posix.h"

namespace xkb2zmap {

namespace {

// Exit statuses of the child. Finishing is not 0, so that a library that
// calls exit(0) does not pass for a result.
constexpr int FinishedExit = 90;
constexpr int OutOfMemoryExit = 91;
constexpr int FailedExit = 92;

// Every signal that the parent handles gets its default action again: the
// parent's handlers clean up the parent's files, which the child must not
// touch. Signals ignored from the start stay ignored, except the one that
// enforces the processor time limit.
void defaultSignals()
{
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP)
            continue;
        struct sigaction old = {};
        if (::sigaction(sig, nullptr, &old) != 0)
            continue;
        const bool handled = (old.sa_flags & SA_SIGINFO) != 0
                             || (old.sa_handler != SIG_IGN && old.sa_handler != SIG_DFL);
        if (handled || sig == SIGXCPU)
            ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Lowers a limit; one that is lower already stays.
void lower(int resource, rlim_t soft, rlim_t hard)
{
    struct rlimit current = {};
    if (::getrlimit(resource, &current) != 0)
        return;
    const auto lowest = [](rlim_t a, rlim_t b) {
        if (a == RLIM_INFINITY)
            return b;
        return b == RLIM_INFINITY ? a : std::min(a, b);
    };
    struct rlimit wanted = {};
    wanted.rlim_max = lowest(current.rlim_max, hard);
    wanted.rlim_cur = std::min(lowest(current.rlim_cur, soft), wanted.rlim_max);
    ::setrlimit(resource, &wanted);
}

// Lets the next piece of work use `seconds` of processor time more than the
// child has used so far. Past the soft limit SIGXCPU ends the child; the
// parent's wall-clock deadline ends it in case it does not.
void allowMoreTime(unsigned seconds)
{
    struct rusage used = {};
    struct rlimit current = {};
    if (::getrusage(RUSAGE_SELF, &used) != 0 || ::getrlimit(RLIMIT_CPU, &current) != 0)
        return;
    constexpr long long Micro = 1000000;
    const long long micro = (static_cast<long long>(used.ru_utime.tv_sec) + used.ru_stime.tv_sec) * Micro
                            + used.ru_utime.tv_usec + used.ru_stime.tv_usec;
    const rlim_t spent = rlim_t((micro + Micro - 1) / Micro);
    struct rlimit wanted = current;
    wanted.rlim_cur = current.rlim_max == RLIM_INFINITY ? spent + seconds
                                                          : std::min(current.rlim_max, spent + seconds);
    ::setrlimit(RLIMIT_CPU, &wanted);
}

// Each result goes through the pipe as its size (8 bytes, in the order of
// this machine) and its bytes.
using Size = uint64_t;

[[noreturn]] void runChild(int result_fd, pid_t parent, std::size_t first, std::size_t count,
                           std::size_t stride, const std::function<std::string(std::size_t)> &work,
                           const ChildLimits &limits)
{
    defaultSignals();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(FailedExit);
    // A crash leaves no core file behind.
    lower(RLIMIT_CORE, 0, RLIM_INFINITY);
#ifndef KEYCONV_SANITIZED
    // The sanitizer runtime maps terabytes of shadow memory before main,
    // which such a limit counts: sanitized builds run without it.
    lower(RLIMIT_DATA, limits.memory, limits.memory);
#endif
    for (std::size_t i = first; i < count; i += stride) {
        allowMoreTime(limits.seconds);
        std::string result;
        try {
            result = work(i);
        } catch (const std::bad_alloc &) {
            ::_exit(OutOfMemoryExit);
        } catch (...) {
            ::_exit(FailedExit);
        }
        const Size size = result.size();
        char header[sizeof size];
        std::memcpy(header, &size, sizeof size);
        if (!keyconv::posix::writeAll(result_fd, std::string_view(header, sizeof header))
            || !keyconv::posix::writeAll(result_fd, result))
            ::_exit(FailedExit);
    }
    ::_exit(FinishedExit);
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// A child and the reading end of its pipe. One that is still running when
// this goes (the parent ran out of memory taking a result) is killed.
class Child {
public:
    using Clock = std::chrono::steady_clock;

    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitFor(m_pid);
        }
    }

    // Starts a child for the pieces first, first + stride, ... below
    // `count`; false when none could be started.
    bool start(std::size_t first, std::size_t count, std::size_t stride,
               const std::function<std::string(std::size_t)> &work, const ChildLimits &limits)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_reading = keyconv::FileDescriptor(fds[0]);
        keyconv::FileDescriptor writing(fds[1]);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0)
            return false;
        if (pid == 0)
            runChild(writing.get(), parent, first, count, stride, work, limits);
        m_pid = pid;
        return true;
    }

    // The result of the piece in progress, or how the child ended instead.
    ChildOutcome next(const ChildLimits &limits)
    {
        ChildOutcome outcome;
        const auto deadline = Clock::now() + std::chrono::seconds(limits.seconds);
        Size size = 0;
        bool too_large = false;
        const bool got = fill(sizeof size, deadline);
        if (got) {
            std::memcpy(&size, m_pending.data() + m_used, sizeof size);
            too_large = size > limits.result;
        }
        if (got && !too_large && fill(sizeof size + size, deadline)) {
            outcome.end = ChildOutcome::End::Finished;
            outcome.result.assign(m_pending, m_used + sizeof size, size);
            m_used += sizeof size + size;
            return outcome;
        }
        const bool timed_out = !too_large && !m_ended;
        if (timed_out || too_large)
            ::kill(m_pid, SIGKILL);
        const int status = end();
        using End = ChildOutcome::End;
        if (timed_out || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
            outcome.end = End::TimedOut;
        else if (too_large)
            outcome.end = End::TooLarge;
        else if (WIFEXITED(status) && WEXITSTATUS(status) == OutOfMemoryExit)
            outcome.end = End::OutOfMemory;
        else
            outcome.end = End::Crashed;
        return outcome;
    }

    // Waits for a child that has handed back every result.
    int end()
    {
        m_reading.reset();
        const int status = waitFor(m_pid);
        m_pid = -1;
        return status;
    }

private:
    // Reads until `size` bytes are pending, the child closes the pipe or
    // the deadline passes; whether they are there.
    bool fill(std::size_t size, Clock::time_point deadline)
    {
        m_pending.erase(0, m_used);
        m_used = 0;
        char buffer[65536];
        while (m_pending.size() - m_used < size && !m_ended) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            struct pollfd p = {m_reading.get(), POLLIN, 0};
            const int ready = ::poll(&p, 1, int(std::min<long long>(left, 60000)));
            if (ready < 0 && errno != EINTR)
                m_ended = true;
            if (ready <= 0)
                continue;
            const ssize_t n = keyconv::posix::readSome(m_reading.get(), buffer, sizeof buffer);
            if (n <= 0)
                m_ended = true;
            else
                m_pending.append(buffer, std::size_t(n));
        }
        return m_pending.size() - m_used >= size;
    }

    pid_t m_pid = -1;
    keyconv::FileDescriptor m_reading;
    std::string m_pending;
    std::size_t m_used = 0;
    bool m_ended = false;
};

} // namespace

void runIsolatedEach(std::size_t count, const std::function<std::string(std::size_t)> &work,
                     const std::function<void(std::size_t, ChildOutcome)> &take, const ChildLimits &limits,
                     std::size_t jobs)
{
    jobs = std::max<std::size_t>(1, std::min(jobs, count));
    // Child k converts the pieces k, k + jobs, k + 2 jobs, ...: the results
    // are taken in order from each in turn, while the others go on with
    // theirs (a child that is ahead waits once its pipe is full).
    std::vector<std::unique_ptr<Child>> children(jobs);
    const auto start = [&](std::size_t first) {
        auto child = std::make_unique<Child>();
        if (child->start(first, count, jobs, work, limits))
            children[first % jobs] = std::move(child);
    };
    for (std::size_t k = 0; k < jobs; ++k)
        start(k);
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_ptr<Child> &child = children[i % jobs];
        if (!child)
            start(i);
        if (!child) {
            take(i, ChildOutcome{});
            continue;
        }
        ChildOutcome outcome = child->next(limits);
        const bool finished = outcome.end == ChildOutcome::End::Finished;
        const bool last = i + jobs >= count;
        if (finished && last)
            child->end();
        // A piece that did not finish has ended its child: the pieces after
        // it go on in a new one, started before this result is taken.
        if (!finished || last) {
            child.reset();
            if (!last)
                start(i + jobs);
        }
        take(i, std::move(outcome));
    }
}

ChildOutcome runIsolated(const std::function<std::string()> &work, const ChildLimits &limits)
{
    ChildOutcome outcome;
    runIsolatedEach(
        1, [&work](std::size_t) { return work(); },
        [&outcome](std::size_t, ChildOutcome o) { outcome = std::move(o); }, limits);
    return outcome;
}

} // namespace xkb2zmap
