// SPDX-License-Identifier: MIT
#pragma once
// The files xkb2zmap reads itself: a keymap file and a Compose file with the
// files it includes. Each is read up to a size that no real one comes near,
// and the includes of a Compose file are resolved here, from the command
// line alone, so that libxkbcommon gets one text without includes: %L and %S
// name the X locale directory given (never XLOCALEDIR), %H is refused (never
// HOME), and an included file must be a regular file, at most a few levels
// deep.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace xkb2zmap {

// The most bytes a keymap file, or a Compose file with its includes, may
// have.
constexpr std::size_t InputSizeLimit = std::size_t(16) << 20;
// How deep includes of Compose files may nest.
constexpr int ComposeIncludeDepth = 5;

// Reads what is left of `fd`, at most `limit` bytes.
enum class ReadEnd { Complete, Failed, TooLarge };
ReadEnd readBounded(int fd, std::size_t limit, std::string &text);

// Reads Compose files with their includes in place.
class ComposeReader {
public:
    // `locale_dir` is what %S stands for, and where %L finds the Compose
    // file of `locale`.
    ComposeReader(std::string locale_dir, std::string locale);

    // Reads the Compose file open on `top`, named `name` in messages. The
    // text, or nullopt with failure() saying why (a message line of its own).
    std::optional<std::string> read(const keyconv::FileDescriptor &top, const std::string &name);

    const std::string &failure() const { return m_failure; }
    // Includes left out, each a warning line without its line end.
    const std::vector<std::string> &warnings() const { return m_warnings; }

private:
    // Appends `text` (the contents of `name`) with its includes in place.
    bool expand(const std::string &text, const std::string &name, int depth, std::string &out);
    bool include(std::string_view line, const std::string &name, std::size_t line_number,
                 int depth, std::string &out);
    std::optional<std::string> expandPath(std::string_view quoted, const std::string &name,
                                          std::size_t line_number);
    void warn(const std::string &name, std::size_t line_number, const std::string &what);

    std::string m_locale_dir;
    std::string m_locale;
    std::string m_top;
    std::string m_failure;
    std::vector<std::string> m_warnings;
};

} // namespace xkb2zmap
