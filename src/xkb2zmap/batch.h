// SPDX-License-Identifier: MIT
#pragma once
// Many layouts in one run (--all, --batch): one output file per layout and
// variant in a directory, and an index of what each became.

#include <string>
#include <string_view>

#include "commandline.h"
#include "driver.h"

namespace xkb2zmap {

// The file name of a pair in the directory: the layout, "-" and the variant
// when there is one, then ".zmap" (".h" for headers). Bytes other than ASCII
// letters, digits, "_", "+", "." and "@" are written as "%" and two upper-case
// hex digits, "-" too in the layout, so that the first "-" ends the layout
// and no two pairs share a name; a leading "." is written "%2E", so that no
// name is hidden, "." or "..".
std::string batchFileName(std::string_view layout, std::string_view variant, bool header);

int runBatch(const Options &options, const Streams &streams);

} // namespace xkb2zmap
