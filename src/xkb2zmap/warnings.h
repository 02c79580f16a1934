// SPDX-License-Identifier: MIT
#pragma once
// The warning lines and the summary of a conversion. A warning names the
// layout where keyconv names a file and line:
//   Warning: layout 'de(neo)', key 30 <AC01>, level 5: keysym 'udiaeresis' ...

#include <string>
#include <string_view>
#include <vector>

#include "compose.h"
#include "walk.h"

namespace xkb2zmap {

// How a layout is named in messages: "de", "de(nodeadkeys)".
std::string layoutDisplayName(std::string_view layout, std::string_view variant);

std::string lossWarning(std::string_view layout, const Loss &loss);
std::string conflictWarning(std::string_view layout, const ComposeResult::Conflict &conflict);
// The lines of the compose rules: each conflict, then where the asking
// stopped.
std::vector<std::string> composeWarnings(std::string_view layout, const ComposeResult &compose);
std::string libraryWarning(std::string_view layout, std::string_view message);

// What was left out without a warning line of its own that a user could
// type. (Keys that no console has and keys that type nothing are told of
// only with --verbose, as warning lines.)
struct Unlisted {
    int compose = 0; // compose sequences a zmap cannot hold
};

// The text after the warnings, starting with an empty line; empty when there
// is nothing to sum up, so that a run that loses nothing a user could type
// prints nothing.
std::string summary(std::string_view layout, int warnings, const Unlisted &unlisted);

} // namespace xkb2zmap
