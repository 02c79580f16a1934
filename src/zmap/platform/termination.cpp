// SPDX-License-Identifier: MIT
#include "platform/termination.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/standarderror.h"

namespace keyconv::termination {

namespace {

// Signals from outside whose default action ends the process. SIGPIPE and
// SIGXFSZ are not among them: prepareProcess() ignores them, so that a write
// they would interrupt fails instead.
constexpr int OutsideSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Signals that a fault raises (or abort(), or a debugger's trap). Holding
// them off would not stop them.
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// One registered file. Written only while the signals are held off, read by
// the handler.
struct Slot {
    volatile sig_atomic_t armed;
    int dirfd;
    dev_t device;
    ino_t inode;
    char name[NAME_MAX + 1];
};

// An output written in place. `fd` is -1 while nothing is registered.
struct RestoreSlot {
    std::atomic<int> fd{-1};
    const char *old = nullptr;
    std::atomic<std::size_t> saved{0};
    uint64_t old_size = 0;
};
static_assert(std::atomic<int>::is_always_lock_free
                  && std::atomic<std::size_t>::is_always_lock_free,
              "the handler reads these while the run may be writing them");

// The global state of this file is what the handler needs: the files to
// remove (a run registers at most a temporary file and the output it
// created), the output to put back, the signals handled, and a stack to
// handle a fault of the stack on.
Slot g_slots[4];
RestoreSlot g_restore;
sigset_t g_outside;
alignas(16) char g_fault_stack[64 * 1024];

void removeRegisteredFiles()
{
    for (Slot &slot : g_slots) {
        if (!slot.armed)
            continue;
        struct stat st;
        if (::fstatat(slot.dirfd, slot.name, &st, AT_SYMLINK_NOFOLLOW) == 0
            && st.st_dev == slot.device && st.st_ino == slot.inode)
            ::unlinkat(slot.dirfd, slot.name, 0);
        slot.armed = 0;
    }
}

void restoreInPlaceOutput()
{
    const int fd = g_restore.fd.load();
    if (fd < 0)
        return;
    const char *bytes = g_restore.old;
    const std::size_t size = g_restore.saved.load();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // A handler can do nothing more if this fails; the message after the
    // signal is the same either way.
    [[maybe_unused]] const int truncated = ::ftruncate(fd, static_cast<off_t>(g_restore.old_size));
    g_restore.fd.store(-1);
}

extern "C" void onTerminatingSignal(int sig)
{
    removeRegisteredFiles();
    restoreInPlaceOutput();
    flushStandardErrorFromSignalHandler();
    // End by the same signal: default action, then let it through. A fault
    // signal would also come again on return; this way it needs no return.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    ::raise(sig);
    ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
    ::_exit(128 + sig);
}

// Calls `use` with every signal whose default action ends the process, and
// whether it comes from outside.
template <typename Use> void forEachTerminatingSignal(Use use)
{
    for (const int sig : OutsideSignals)
        use(sig, true);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        use(sig, true);
    for (const int sig : FaultSignals)
        use(sig, false);
}

// A fault of the stack (a stack overflow) can only be handled on a stack of
// its own. One that is there already (a sanitizer's) is put back: the common
// case then costs one call.
void provideFaultStack()
{
    stack_t ours = {};
    ours.ss_sp = g_fault_stack;
    ours.ss_size = sizeof g_fault_stack;
    stack_t previous = {};
    if (::sigaltstack(&ours, &previous) == 0 && !(previous.ss_flags & SS_DISABLE))
        ::sigaltstack(&previous, nullptr);
}

} // namespace

void installHandlers()
{
    // Every signal this installs for, held off while the handlers go in: one
    // call sets the handler and reads what was there, and a signal that was
    // ignored gets SIG_IGN back before it could reach the handler. Putting
    // SIG_IGN back also drops that signal if it is pending.
    sigset_t candidates;
    sigemptyset(&candidates);
    forEachTerminatingSignal([&](int sig, bool) { sigaddset(&candidates, sig); });
    ::sigprocmask(SIG_BLOCK, &candidates, nullptr);
    provideFaultStack();
    struct sigaction sa = {};
    sa.sa_handler = onTerminatingSignal;
    // One handler at a time: the others wait, and the first one ends the
    // process. Holding off a signal that stays ignored changes nothing.
    sa.sa_mask = candidates;
    sa.sa_flags = SA_RESTART | SA_ONSTACK;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigemptyset(&g_outside);
    forEachTerminatingSignal([&](int sig, bool outside) {
        struct sigaction old = {};
        if (::sigaction(sig, &sa, &old) != 0)
            return;
        if (old.sa_handler == SIG_IGN) {
            ::sigaction(sig, &ignore, nullptr);
            return;
        }
        if (outside)
            sigaddset(&g_outside, sig);
    });
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

Block::Block() { ::sigprocmask(SIG_BLOCK, &g_outside, &m_previous); }

Block::~Block() { ::sigprocmask(SIG_SETMASK, &m_previous, nullptr); }

bool pending()
{
    sigset_t set;
    if (::sigpending(&set) != 0)
        return false;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&g_outside, sig) == 1 && sigismember(&set, sig) == 1)
            return true;
    return false;
}

Removal::Removal(int dirfd, std::string_view name, const FileId &id)
{
    if (name.empty() || name.size() > NAME_MAX || name.find('\0') != std::string_view::npos)
        return;
    Block block;
    for (int i = 0; i < static_cast<int>(std::size(g_slots)); ++i) {
        Slot &slot = g_slots[i];
        if (slot.armed)
            continue;
        slot.dirfd = dirfd;
        slot.device = id.device;
        slot.inode = id.inode;
        name.copy(slot.name, name.size());
        slot.name[name.size()] = '\0';
        slot.armed = 1;
        m_slot = i;
        return;
    }
}

Removal &Removal::operator=(Removal &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_slot = other.m_slot;
        other.m_slot = -1;
    }
    return *this;
}

void Removal::cancel() noexcept
{
    if (m_slot < 0)
        return;
    Block block;
    g_slots[m_slot].armed = 0;
    m_slot = -1;
}

Restoration::Restoration(int fd, const char *old, uint64_t old_size)
{
    Block block;
    g_restore.old = old;
    g_restore.old_size = old_size;
    g_restore.saved.store(0);
    g_restore.fd.store(fd);
}

void Restoration::saveUpTo(std::size_t n) noexcept { g_restore.saved.store(n); }

void Restoration::cancel() noexcept
{
    Block block;
    g_restore.fd.store(-1);
}

} // namespace keyconv::termination
