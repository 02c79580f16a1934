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
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "../check.h"
#include "keyboardmap.h"
#include "parser/keymapparser.h"
#include "support/parser_access.h"

namespace {

using keyconv::FileDescriptor;
using keyconv::InputFile;
using keyconv::OutputFile;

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
        FileDescriptor fd(::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        FUZZ_CHECK(fd.valid());
        m_files.push_back(full);
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
            FUZZ_CHECK(n > 0);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return full;
    }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

// Runs one writer into an anonymous in-memory file and returns what it wrote.
template <typename Writer>
bool writeToMemory(Writer writer, std::string &bytes)
{
    OutputFile out("memory");
    out.adopt(FileDescriptor(::memfd_create("keyconv-fuzz", MFD_CLOEXEC)));
    FUZZ_CHECK(out.isOpen());
    const bool ok = writer(out) && out.flush();
    bytes.clear();
    char buf[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(out.descriptor(), buf, sizeof buf, offset);
        FUZZ_CHECK(n >= 0);
        if (n == 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
        offset += n;
    }
    return ok;
}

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
    InputFile in(dir.write("fuzz.kmap", bytes));
    dir.write("fuzz.inc", bytes);
    FUZZ_CHECK(in.open());

    keyconv::KeymapParser parser;
    std::vector<std::string> warnings;
    keyconv::KeymapParserTestAccess::captureWarnings(parser, warnings);
    const bool parsed = parser.parseKmap(in);

    FUZZ_CHECK(static_cast<std::size_t>(parser.parseWarningCount()) == warnings.size());
    for (const std::string &w : warnings)
        FUZZ_CHECK(w.rfind("Warning: keymap file '", 0) == 0);
    if (!parsed)
        return 0;

    std::string zmap;
    FUZZ_CHECK(writeToMemory([&](OutputFile &f) { return parser.generateZmap(f); }, zmap));
    ZKeyboardMap::Zmap loaded;
    std::string error;
    FUZZ_CHECK(ZKeyboardMap::loadZmap(zmap, loaded, &error));
    FUZZ_CHECK(!loaded.keymap.empty());
    for (std::size_t i = 0; i < loaded.keymap.size(); ++i) {
        const auto &m = loaded.keymap[i];
        FUZZ_CHECK(m.keycode >= 1 && m.keycode <= 0x2ff);
        FUZZ_CHECK(!(m.zvcode == 0x01ffffff && m.unicode == 0xffff));
        if (i > 0)
            FUZZ_CHECK(loaded.keymap[i - 1] < m); // sorted, so no two share a key and set
    }
    for (const auto &c : loaded.keycompose)
        FUZZ_CHECK(c.first != 0xffff && c.second != 0xffff && c.result != 0xffff);

    std::string header;
    FUZZ_CHECK(writeToMemory([&](OutputFile &f) { return parser.generateHeader(f); }, header));
    // Ten fixed lines around one line per record.
    FUZZ_CHECK(countLines(header) == 10 + loaded.keymap.size() + loaded.keycompose.size());
    return 0;
}
