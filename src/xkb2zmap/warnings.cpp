// SPDX-License-Identifier: MIT
// Wording of the warnings and the summary; the man page quotes them.
#include "warnings.h"

#include <cstdio>

#include <xkbcommon/xkbcommon.h>

namespace xkb2zmap {

namespace {

std::string keysymName(xkb_keysym_t keysym)
{
    char name[64];
    const int n = xkb_keysym_get_name(keysym, name, sizeof name);
    if (n <= 0)
        return "unknown";
    return name;
}

std::string codePoint(uint32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
    return text;
}

std::string prefix(std::string_view layout)
{
    return "Warning: layout '" + std::string(layout) + "'";
}

} // namespace

std::string layoutDisplayName(std::string_view layout, std::string_view variant)
{
    std::string name(layout);
    if (!variant.empty()) {
        name += '(';
        name += variant;
        name += ')';
    }
    return name;
}

std::string lossWarning(std::string_view layout, const Loss &loss)
{
    std::string line = prefix(layout) + ", key " + std::to_string(loss.key) + " <" + loss.key_name
                       + ">, " + loss.place + ": keysym '" + keysymName(loss.keysym) + "' ";
    switch (loss.kind) {
    case Loss::AboveBmp:
        line += "types " + codePoint(xkb_keysym_to_utf32(loss.keysym))
                + ", above U+FFFF; left out";
        break;
    case Loss::OutOfReach:
        line += "is on a level that no modifier set reaches; left out";
        break;
    case Loss::NoEquivalent:
        line += "has no Zv key code and no character; left out";
        break;
    }
    return line;
}

std::string conflictWarning(std::string_view layout, const ComposeResult::Conflict &conflict)
{
    return prefix(layout) + ", compose " + codePoint(conflict.first) + " "
           + codePoint(conflict.second) + ": the dead key gives " + codePoint(conflict.dead_result)
           + ", the Compose key " + codePoint(conflict.compose_result)
           + "; the dead key's rule is kept";
}

std::string libraryWarning(std::string_view layout, std::string_view message)
{
    return prefix(layout) + ": libxkbcommon: " + std::string(message);
}

std::string summary(std::string_view layout, int warnings, const Unlisted &unlisted)
{
    std::string text;
    if (warnings > 0) {
        text += "\nConverting layout '" + std::string(layout) + "' produced "
                + std::to_string(warnings)
                + " warning(s).\nYour generated zmap might not be complete.\n";
    }
    const bool first = text.empty();
    if (unlisted.keysyms > 0) {
        text += std::string(first ? "\n" : "") + "Left out " + std::to_string(unlisted.keysyms)
                + " key symbol(s) of keys that no console has or that type nothing"
                  " (--verbose lists them).\n";
    }
    if (unlisted.compose > 0) {
        text += std::string(text.empty() ? "\n" : "") + "Left out "
                + std::to_string(unlisted.compose)
                + " compose sequence(s) that a zmap cannot hold (longer than two keys, or not"
                  " one character up to U+FFFF).\n";
    }
    return text;
}

} // namespace xkb2zmap
