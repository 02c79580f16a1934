// SPDX-License-Identifier: MIT
#pragma once
// What happens to the files of a run that a signal ends.
//
// Every signal whose default action ends the process is handled, those that
// come from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM,
// SIGXCPU, ...) and those that a fault raises (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, ...). A handler may only do what is safe at any instant,
// so everything it needs is prepared beforehand in fixed storage:
// - files that a run has made and that must go if it is killed (a temporary
//   file, an output it created), registered as Removals: directory
//   descriptor, name, device and inode; the handler removes each entry that
//   still names that very file;
// - an output being written over in place, registered as a Restoration: the
//   descriptor, the old bytes the write has overwritten so far and the old
//   length; the handler writes them back;
// - the warnings gathered for standard error, which it writes out.
// Then it ends the process by the same signal with the default action, so
// that the caller sees how the run ended.
//
// Steps that change what must be undone (making a file and registering it,
// the rename that completes an output) and an output written in place run
// with the signals from outside held off (Block). One that arrives meanwhile
// waits until the step is over: the writer then checks pending() and, if one
// is waiting, undoes its work in its normal flow before the Block ends and
// the handler runs. A fault cannot wait; for it the handler itself puts back
// the bytes registered in the Restoration.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <signal.h>
#include <string_view>

#include "platform/file.h"

namespace keyconv::termination {

// Installs the handler for every signal whose default action ends the
// process, except those ignored now: a signal that was ignored when the
// process started (nohup, a background job) stays ignored, as do SIGPIPE and
// SIGXFSZ once prepareProcess() has ignored them. Then unblocks every signal:
// the run starts from a known signal mask whatever its launcher blocked, and
// a signal that was already pending is handled at once, as if it had just
// arrived.
void installHandlers();

// Holds off the handled signals that come from outside while it lives (not
// those of a fault: blocking them would not hold them off).
class Block {
public:
    Block();
    ~Block();
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

private:
    sigset_t m_previous;
};

// True when a handled signal is waiting behind a Block. A signal that stays
// ignored is not handled, so it never counts.
bool pending();

// A file that the handler removes if a signal ends the process while this
// object is registered: the entry `name` of the directory `dirfd`, if it
// still names the file `id`. The directory descriptor must stay open while
// the Removal is registered. Without a free slot nothing is registered.
class Removal {
public:
    Removal() = default;
    Removal(int dirfd, std::string_view name, const FileId &id);
    ~Removal() { cancel(); }
    Removal(Removal &&other) noexcept : m_slot(other.m_slot) { other.m_slot = -1; }
    Removal &operator=(Removal &&other) noexcept;
    Removal(const Removal &) = delete;
    Removal &operator=(const Removal &) = delete;

    // The file is no longer the handler's to remove.
    void cancel() noexcept;

private:
    int m_slot = -1;
};

// An output written over in place: if a signal ends the process while this
// object is registered, the handler writes the first saved() bytes of `old`
// back at the start of the file open on `fd` and cuts it to `old_size`.
// `old` must stay where it is while registered; the writer fills it in order
// and reports each step with saveUpTo() before it overwrites those bytes.
// One at a time.
class Restoration {
public:
    Restoration(int fd, const char *old, uint64_t old_size);
    ~Restoration() { cancel(); }
    Restoration(const Restoration &) = delete;
    Restoration &operator=(const Restoration &) = delete;

    // The first `n` bytes of `old` hold the file's old bytes.
    void saveUpTo(std::size_t n) noexcept;
    // The file is no longer the handler's to put back.
    void cancel() noexcept;
};

} // namespace keyconv::termination
