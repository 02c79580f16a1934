// SPDX-License-Identifier: MIT
#pragma once
// The start of a tool that writes files, whatever state its process was
// started in.

#include <new>
#include <string_view>

#include "platform/standarderror.h"

namespace keyconv {

// Call first in main():
// - A closed standard input, output or error is opened on /dev/null, so that
//   no file the tool opens gets one of those numbers (its output would then
//   receive the warnings).
// - SIGPIPE and SIGXFSZ are ignored: a write to a pipe nobody reads or past
//   the file size limit fails, and the tool handles that as any failed write
//   instead of being killed with its work half done.
// - Every signal whose default action ends the process removes the files the
//   run made (and puts back an output written in place) before it ends it,
//   and the signal mask starts empty: a signal that the launcher blocked and
//   that is already pending ends the run at once (platform/termination.h).
void prepareProcess();

// Runs the body of main(): memory that runs out where no step of the run
// handles it ends the run with `status` and "<program>: out of memory" on
// standard error (written without allocating), never with an uncaught
// exception.
template <typename Body> int runGuarded(std::string_view program, int status, Body body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        writeStandardError({program, ": out of memory\n"});
        return status;
    }
}

} // namespace keyconv
