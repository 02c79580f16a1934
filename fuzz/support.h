// SPDX-License-Identifier: MIT
#pragma once
// Shared by the fuzz targets that read keymap sources: a private directory
// for the input, and the checks every conversion's result must pass.

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "check.h"
#include "keyboardmap.h"
#include "model/format.h"
#include "platform/file.h"
#include "platform/posix.h"
#include "writers/headerwriter.h"
#include "writers/zmapwriter.h"

namespace fuzzsupport {

using keyconv::FileDescriptor;
using keyconv::MemoryDevice;
// A private directory holding the input, removed again after the run.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string tmpl = "/tmp/keyconv-fuzz-XXXXXX";
        if (::mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~ScratchDir()
    {
        for (const auto &name : m_files)
            ::unlink(name.c_str());
        if (!m_path.empty())
            ::rmdir(m_path.c_str());
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    bool valid() const { return !m_path.empty(); }
    std::string write(const std::string &name, std::string_view bytes)
    {
        const std::string full = m_path + "/" + name;
        FileDescriptor fd(keyconv::posix::openFile(full, O_WRONLY | O_CREAT | O_TRUNC, 0600));
        FUZZ_CHECK(fd.valid());
        m_files.push_back(full);
        FUZZ_CHECK(keyconv::posix::writeAll(fd.get(), bytes));
        return full;
    }
    // Another name for a file written before.
    void link(const std::string &target, const std::string &name)
    {
        const std::string full = m_path + "/" + name;
        FUZZ_CHECK(::symlink(target.c_str(), full.c_str()) == 0);
        m_files.push_back(full);
    }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

inline std::size_t countLines(std::string_view text)
{
    std::size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}


// The zmap and the header written from a model: the zmap is well formed and
// loads back, its mapping table is sorted and free of repeats and of empty
// records, compose rules hold no unresolved character, and the header lists
// the same records.
inline void checkOutput(const std::vector<ZKeyboardMap::Mapping> &records,
                        const std::vector<ZKeyboardMap::Composing> &keycompose)
{
    MemoryDevice zmap;
    FUZZ_CHECK(keyconv::writeZmap(zmap, records, keycompose));
    ZKeyboardMap::Zmap loaded;
    std::string error;
    FUZZ_CHECK(ZKeyboardMap::loadZmap(zmap.bytes(), loaded, &error));
    FUZZ_CHECK(!loaded.keymap.empty());
    for (std::size_t i = 0; i < loaded.keymap.size(); ++i) {
        const auto &m = loaded.keymap[i];
        FUZZ_CHECK(m.keycode >= keyconv::format::MinKeycode
                   && m.keycode <= keyconv::format::MaxKeycode);
        FUZZ_CHECK(!(m.zvcode == keyconv::format::NoKey
                     && m.unicode == keyconv::format::NoCharacter));
        if (i > 0)
            FUZZ_CHECK(loaded.keymap[i - 1] < m); // sorted, so no two share a key and set
    }
    for (const auto &c : loaded.keycompose)
        FUZZ_CHECK(c.first != keyconv::format::NoCharacter
                   && c.second != keyconv::format::NoCharacter
                   && c.result != keyconv::format::NoCharacter);

    MemoryDevice header;
    FUZZ_CHECK(keyconv::writeDefaultKeymapHeader(header, records, keycompose));
    // Ten fixed lines around one line per record.
    FUZZ_CHECK(countLines(header.bytes()) == 10 + loaded.keymap.size() + loaded.keycompose.size());
}

} // namespace fuzzsupport
