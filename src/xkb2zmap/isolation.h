// SPDX-License-Identifier: MIT
#pragma once
// Work that calls into libxkbcommon or its registry runs in a child process.
// The library reads files it is pointed at (XKB data, keymap includes) and
// can crash, loop or wait for ever on some of them; none of that may take
// the run down with it. The child runs under limits on processor time,
// memory and wall-clock time and hands its result back through a pipe, up to
// a bounded size. How it ended (finished, crashed, took too long, ran out of
// memory) is the parent's to report. Many pieces of work share a child for
// as long as each finishes: a process made and ended per piece would cost
// about as much as the piece itself.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace xkb2zmap {

struct ChildLimits {
    // Processor time and wall-clock time, each; for each piece of work.
    unsigned seconds = 30;
    // Heap and other private writable memory of the child (that of one
    // piece of work and what the pieces before it left).
    uint64_t memory = uint64_t(1) << 30;
    // The result the child may hand back for a piece.
    std::size_t result = std::size_t(64) << 20;
};

struct ChildOutcome {
    enum class End {
        Finished,    // `result` holds what the work returned
        Crashed,     // ended by a signal or an unexpected exit
        TimedOut,    // over the processor or wall-clock time
        OutOfMemory, // the work ran out of memory
        TooLarge,    // the result was larger than allowed
        NotStarted,  // no child process could be made
    };
    End end = End::NotStarted;
    std::string result;
};

// Runs `work` in a child process under `limits`; the child hands back what
// `work` returns. Signal handlers of the parent do not run in the child,
// which ends by the default action of any signal. A child that outlives the
// parent is killed with it.
ChildOutcome runIsolated(const std::function<std::string()> &work, const ChildLimits &limits);

// Runs work(0), work(1), ... work(count - 1) in `jobs` child processes at
// once, each piece under `limits`, and calls take(i, outcome) in the parent
// for each in the order of the pieces as its result arrives (the children go
// on with their next pieces meanwhile). Child k runs the pieces k, k + jobs,
// k + 2 jobs, ... one after the other. A piece that does not finish ends
// its child: it is taken as runIsolated() would give it, and that child's
// pieces after it go on in a new child; the other children's are not
// touched.
void runIsolatedEach(std::size_t count, const std::function<std::string(std::size_t)> &work,
                     const std::function<void(std::size_t, ChildOutcome)> &take, const ChildLimits &limits,
                     std::size_t jobs = 1);

} // namespace xkb2zmap
