// SPDX-License-Identifier: MIT
#pragma once
// The start of a tool that writes files, whatever state its process was
// started in.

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

} // namespace keyconv
