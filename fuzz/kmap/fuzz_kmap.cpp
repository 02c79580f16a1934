// SPDX-License-Identifier: MIT
// Arbitrary bytes as a keymap source file, through the whole conversion to
// both output forms. Besides the sanitizers' findings it checks what every
// run must guarantee: the zmap written is well formed and loads back, its
// mapping table is sorted and free of repeats and of empty records, compose
// rules hold no unresolved character, the header lists the same records, and
// every warning has the fixed format.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "../check.h"
#include "keyboardmap.h"
#include "model/format.h"
#include "model/mappingtable.h"
#include "platform/posix.h"
#include "reader/keymapreader.h"
#include "writers/headerwriter.h"
#include "writers/zmapwriter.h"

namespace {

using keyconv::FileDescriptor;
using keyconv::InputFile;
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

std::size_t countLines(std::string_view text)
{
    std::size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    ScratchDir dir;
    if (!dir.valid())
        return 0;
    // The same text as "fuzz.kmap" and as "fuzz.inc", so that an "include fuzz"
    // line in it reaches a real file (and through it a cycle).
    const std::string name = dir.write("fuzz.kmap", bytes);
    dir.link("fuzz.kmap", "fuzz.inc");
    InputFile in(name);
    FUZZ_CHECK(in.open());

    keyconv::MappingTable keymap;
    std::vector<ZKeyboardMap::Composing> keycompose;
    int32_t count = 0;
    std::vector<std::string> warnings;
    keyconv::KeymapReader reader(
        keymap, keycompose, count,
        keyconv::WarningLog([&warnings](std::string_view line) { warnings.emplace_back(line); }));
    const bool parsed = reader.read(in);

    FUZZ_CHECK(static_cast<std::size_t>(count) == warnings.size());
    for (const std::string &w : warnings)
        FUZZ_CHECK(w.rfind("Warning: keymap file '", 0) == 0);
    if (!parsed)
        return 0;

    MemoryDevice zmap;
    FUZZ_CHECK(keyconv::writeZmap(zmap, keymap.records(), keycompose));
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
    FUZZ_CHECK(keyconv::writeDefaultKeymapHeader(header, keymap.records(), keycompose));
    // Ten fixed lines around one line per record.
    FUZZ_CHECK(countLines(header.bytes()) == 10 + loaded.keymap.size() + loaded.keycompose.size());
    return 0;
}
