// SPDX-License-Identifier: MIT
#pragma once
// The exit statuses of xkb2zmap, as keyconv's.

namespace xkb2zmap {

enum Status : int {
    StatusOk = 0,
    StatusUsage = 1,
    StatusUnreadable = 2,    // XKB data, keymap file or Compose file not readable
    StatusUnwritable = 3,    // the output cannot be opened for writing
    StatusUnknownNames = 4,  // unknown names; does not compile; the compiler failed
    StatusWriteFailed = 5,
};

} // namespace xkb2zmap
