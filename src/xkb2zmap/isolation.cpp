// SPDX-License-Identifier: MIT
#include "isolation.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

[[noreturn]] void runChild(int result_fd, pid_t parent, const std::function<std::string()> &work,
                           const ChildLimits &limits)
{
    defaultSignals();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(FailedExit);
    // Past the soft limit SIGXCPU ends the child; the hard limit a second
    // later is there in case it does not.
    lower(RLIMIT_CPU, limits.seconds, rlim_t(limits.seconds) + 1);
    // A crash leaves no core file behind.
    lower(RLIMIT_CORE, 0, RLIM_INFINITY);
#ifndef KEYCONV_SANITIZED
    // The sanitizer runtime maps terabytes of shadow memory before main,
    // which such a limit counts: sanitized builds run without it.
    lower(RLIMIT_DATA, limits.memory, limits.memory);
#endif
    std::string result;
    try {
        result = work();
    } catch (const std::bad_alloc &) {
        ::_exit(OutOfMemoryExit);
    } catch (...) {
        ::_exit(FailedExit);
    }
    ::_exit(keyconv::posix::writeAll(result_fd, result) ? FinishedExit : FailedExit);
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

} // namespace

ChildOutcome runIsolated(const std::function<std::string()> &work, const ChildLimits &limits)
{
    using Clock = std::chrono::steady_clock;
    ChildOutcome outcome;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return outcome;
    keyconv::FileDescriptor reading(fds[0]);
    keyconv::FileDescriptor writing(fds[1]);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return outcome;
    if (pid == 0)
        runChild(writing.get(), parent, work, limits);
    writing.reset();

    const auto deadline = Clock::now() + std::chrono::seconds(limits.seconds);
    bool timed_out = false;
    bool too_large = false;
    try {
        char buffer[65536];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                timed_out = true;
                break;
            }
            struct pollfd p = {reading.get(), POLLIN, 0};
            const int ready = ::poll(&p, 1, int(std::min<long long>(left, 60000)));
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0)
                continue;
            const ssize_t n = keyconv::posix::readSome(reading.get(), buffer, sizeof buffer);
            if (n <= 0)
                break;
            if (outcome.result.size() + std::size_t(n) > limits.result) {
                too_large = true;
                break;
            }
            outcome.result.append(buffer, std::size_t(n));
        }
    } catch (...) {
        // Out of memory for the result: the child goes first.
        ::kill(pid, SIGKILL);
        waitFor(pid);
        throw;
    }
    if (timed_out || too_large)
        ::kill(pid, SIGKILL);
    reading.reset();
    const int status = waitFor(pid);

    using End = ChildOutcome::End;
    if (timed_out || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        outcome.end = End::TimedOut;
    else if (too_large)
        outcome.end = End::TooLarge;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == FinishedExit)
        outcome.end = End::Finished;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == OutOfMemoryExit)
        outcome.end = End::OutOfMemory;
    else
        outcome.end = End::Crashed;
    if (outcome.end != End::Finished)
        outcome.result.clear();
    return outcome;
}

} // namespace xkb2zmap
