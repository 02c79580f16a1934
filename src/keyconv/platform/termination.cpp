// SPDX-License-Identifier: MIT
#include "platform/termination.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyconv::termination {

namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

// One registered file. Written only while the signals are held off, read by
// the handler.
struct Slot {
    volatile sig_atomic_t armed;
    int dirfd;
    dev_t device;
    ino_t inode;
    char name[NAME_MAX + 1];
};

// The only global state: what the handler must undo. A run registers at most
// a temporary file and the output it created.
Slot g_slots[4];

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : Signals)
        sigaddset(&set, sig);
    return set;
}

extern "C" void onTerminationSignal(int sig)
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
    // End by the same signal: default action, then let it through.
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

} // namespace

void installHandlers()
{
    for (const int sig : Signals) {
        struct sigaction old = {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa = {};
        sa.sa_handler = onTerminationSignal;
        // One handler at a time: the others wait, and the first one ends
        // the process.
        sa.sa_mask = terminationSet();
        sa.sa_flags = SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
}

Block::Block()
{
    const sigset_t set = terminationSet();
    ::sigprocmask(SIG_BLOCK, &set, &m_previous);
}

Block::~Block() { ::sigprocmask(SIG_SETMASK, &m_previous, nullptr); }

bool pending()
{
    sigset_t set;
    if (::sigpending(&set) != 0)
        return false;
    for (const int sig : Signals)
        if (sigismember(&set, sig) == 1)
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

} // namespace keyconv::termination
