// SPDX-License-Identifier: MIT
#pragma once
// The system's keyboard configuration (/etc/default/keyboard), as
// console-setup and `dpkg-reconfigure keyboard-configuration` keep it:
// shell assignments of XKBMODEL, XKBLAYOUT, XKBVARIANT and XKBOPTIONS. The
// file is read as the shell would assign its values, never run: quotes,
// backslashes, comments and blank lines are understood; a value that only a
// running shell could work out ($, `) is refused. Nothing else in the file
// is used, so it can name layouts and options and nothing more, exactly as
// the command line can.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commandline.h"
#include "xkbdata.h"

namespace xkb2zmap {

// The file read when --keyboard-file names no other.
inline constexpr std::string_view SystemKeyboardFile = "/etc/default/keyboard";

// A value and the line that set it (0: not set).
struct KeyboardValue {
    std::string text;
    std::size_t line = 0;
};

struct KeyboardSettings {
    KeyboardValue model, layout, variant, options;
};

// The settings, or the line (0 for the whole file) and what is wrong.
struct KeyboardFileParse {
    std::optional<KeyboardSettings> settings;
    std::size_t line = 0;
    std::string error;
};

KeyboardFileParse parseKeyboardFile(std::string_view text);

// The layouts of a list as XKB writes it ("us,ru" with ",phonetic"): the
// n-th variant belongs to the n-th layout.
std::vector<LayoutName> layoutList(std::string_view layouts, std::string_view variants);

// The command that converts `name` alone with the model and options of
// `names`, its output named as --batch would name it: "xkb2zmap
// --options grp:alt_shift_toggle 'ru(phonetic)' ru-phonetic.zmap".
std::string commandFor(const LayoutNames &names, const LayoutName &name);

} // namespace xkb2zmap
