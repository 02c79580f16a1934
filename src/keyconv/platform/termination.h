// SPDX-License-Identifier: MIT
#pragma once
// What happens to the files of a run that SIGINT, SIGTERM or SIGHUP ends.
//
// The design: a signal handler may only do what is safe at any instant, so
// everything it needs is prepared beforehand in fixed storage. Files that a
// run has made and that must go if it is killed (a temporary file, an output
// it created) are registered as Removals: directory descriptor, name, device
// and inode. The handler removes each such entry that still names that very
// file, then ends the process by the same signal with the default action, so
// that the caller sees how the run ended.
//
// Steps that change what must be undone (making a file and registering it,
// the rename that completes an output) and an output written in place over
// its old bytes run with the three signals held off (Block). A signal that
// arrives meanwhile waits until the step is over: the writer then checks
// pending() and, if one is waiting, puts the old bytes back in its normal
// flow before the Block ends and the handler runs. So the handler never
// finds a half-made registration, and never has to restore bytes itself.

#include <signal.h>
#include <string_view>

#include "platform/file.h"

namespace keyconv::termination {

// Installs the handler for SIGINT, SIGTERM and SIGHUP. A signal that was
// ignored when the process started (nohup, a background job) stays ignored.
void installHandlers();

// Holds off SIGINT, SIGTERM and SIGHUP while it lives.
class Block {
public:
    Block();
    ~Block();
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

private:
    sigset_t m_previous;
};

// True when one of the three signals is waiting behind a Block.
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

} // namespace keyconv::termination
