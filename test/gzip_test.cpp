// SPDX-License-Identifier: MIT
// Compressed keymaps and the byte-order mark: gzip input and include files
// read as their plain twins, the ".gz" retry of the include search, corrupt
// compressed data, a UTF-8 byte-order mark at the start of a file, and the
// whole compressed console-data tree against the plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <zlib.h>

#include "keyboardmap.h"
#include "support/consoledata.h"
#include "support/reader_harness.h"
#include "support/run.h"
#include "writers/zmapwriter.h"

using namespace ZKeyboardMap;
using keyconv::InputFile;
using readertest::Reader;

namespace {

// One gzip member holding `data`.
std::string gzip(const std::string &data)
{
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                           Z_DEFAULT_STRATEGY),
              Z_OK);
    std::string out(deflateBound(&zs, data.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Every line that InputFile gives for the file, and whether it ended in a
// decompression fault.
struct Lines {
    std::vector<std::string> lines;
    bool failed = false;
};

Lines readLines(const std::string &file)
{
    InputFile f(file);
    Lines r;
    EXPECT_TRUE(f.open()) << file;
    std::string line;
    while (!f.atEnd() && !f.hasError() && f.readLine(line))
        r.lines.push_back(line);
    r.failed = f.decompressFailed();
    return r;
}

std::vector<std::string> splitLines(const std::string &data)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < data.size()) {
        const std::size_t nl = data.find('\n', start);
        const std::size_t end = nl == std::string::npos ? data.size() : nl + 1;
        lines.push_back(data.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The result of parsing one file with a fresh parser.
struct Parsed {
    bool result = false;
    std::vector<Mapping> keymap;
    std::vector<Composing> compose;
    std::vector<std::string> warnings;
};

Parsed parse(const std::string &file)
{
    Reader reader;
    Parsed p;
    p.result = reader.read(file);
    p.keymap = reader.keymap();
    p.compose = reader.keycompose();
    p.warnings = reader.warnings();
    return p;
}

// The (key code, modifier set, character) of each record, for comparisons.
std::vector<std::string> keys(const std::vector<Mapping> &keymap)
{
    std::vector<std::string> out;
    for (const Mapping &m : keymap)
        out.push_back(std::to_string(m.keycode) + "/" + std::to_string(m.modifiers) + "/"
                      + std::to_string(m.unicode));
    return out;
}

} // namespace

// InputFile gives a compressed file's lines exactly as it gives those of the
// plain file.
TEST(GzipInput, ReadsLikeThePlainFile)
{
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "keycode " + std::to_string(1 + i % 700) + " = a b c d e f\n"; // several chunks
    const struct {
        const char *name;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"two lines", "keycode 30 = a\nkeycode 31 = s\n"},
        {"no final line end", "keycode 30 = a\nkeycode 31 = s"},
        {"NUL and CR bytes", std::string("a\0b\r\nc\n", 7)},
        {"only line ends", "\n\n\n"},
        {"longer than a read chunk", big},
        {"one line longer than a read chunk", std::string(200000, 'x') + "\nend\n"},
    };
    testsupport::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plain = dir.write("plain", c.data);
        const std::string packed = dir.write("packed.gz", gzip(c.data));
        const Lines p = readLines(plain);
        const Lines z = readLines(packed);
        EXPECT_EQ(p.lines, splitLines(c.data));
        EXPECT_EQ(z.lines, p.lines);
        EXPECT_FALSE(z.failed);
        std::string bytes;
        for (const std::string &line : z.lines)
            bytes += line;
        EXPECT_EQ(bytes, c.data);
    }
}

// Concatenated members are one stream, as gzip itself reads them; a file
// that merely starts like gzip (a lone 1F byte, or 1F and another byte) is
// plain.
TEST(GzipInput, MembersAndLookalikes)
{
    testsupport::TempDir dir;
    const Lines two = readLines(dir.write("two.gz", gzip("keycode 30 = a\nkey") + gzip("code 31 = s\n")));
    EXPECT_EQ(two.lines, (std::vector<std::string>{"keycode 30 = a\n", "keycode 31 = s\n"}));
    EXPECT_FALSE(two.failed);

    const Lines lone = readLines(dir.write("lone", "\x1f"));
    EXPECT_EQ(lone.lines, std::vector<std::string>{"\x1f"});
    EXPECT_FALSE(lone.failed);
    const Lines other = readLines(dir.write("other", "\x1f\x8c\nx\n"));
    EXPECT_EQ(other.lines, (std::vector<std::string>{"\x1f\x8c\n", "x\n"}));
    EXPECT_FALSE(other.failed);
}

// Corrupt compressed data: the lines decompressed before the fault are read
// and handled, the file ends there, and one warning names the file and the
// number of lines read.
TEST(GzipInput, CorruptData)
{
    const std::string keymap = "keycode 30 = a b\nkeycode 31 = s S\n";
    const std::string packed = gzip(keymap);
    std::string bad_crc = packed;
    bad_crc[bad_crc.size() - 8] ^= 0x01; // the trailer's CRC-32
    std::string bad_length = packed;
    bad_length[bad_length.size() - 4] ^= 0x01; // the trailer's length
    // A second member that is cut right after its gzip header can add no byte,
    // so the fault comes exactly after the first member's data.
    const std::string second = gzip("keycode 32 = d D\n");
    const std::string first_ok = gzip("keycode 30 = a b\nkeycode 31 = s S");
    std::string bad_header = packed;
    bad_header[2] = 0x07; // compression method other than deflate
    std::string bad_deflate = packed;
    bad_deflate[10] = static_cast<char>(0xff); // first byte of the deflate data: a reserved block type

    const struct {
        const char *name;
        std::string bytes;
        int lines; // line number of the warning: lines read before the fault
        std::vector<std::string> keys;
    } cases[] = {
        {"magic only", "\x1f\x8b", 0, {}},
        {"cut inside the header", packed.substr(0, 6), 0, {}},
        {"bad header", bad_header, 0, {}},
        {"bad deflate data", bad_deflate, 0, {}},
        {"bad checksum", bad_crc, 2, {"30/0/97", "30/1/98", "31/0/115", "31/1/83"}},
        {"bad length", bad_length, 2, {"30/0/97", "30/1/98", "31/0/115", "31/1/83"}},
        {"cut after a member", packed + second.substr(0, 10), 2,
         {"30/0/97", "30/1/98", "31/0/115", "31/1/83"}},
        // The line in hand, without its line end, is still handled.
        {"cut after a partial line", first_ok + second.substr(0, 10), 2,
         {"30/0/97", "30/1/98", "31/0/115", "31/1/83"}},
        {"garbage after a member", packed + "garbage", 2,
         {"30/0/97", "30/1/98", "31/0/115", "31/1/83"}},
        {"cut before the trailer", packed.substr(0, packed.size() - 8), 2,
         {"30/0/97", "30/1/98", "31/0/115", "31/1/83"}},
    };
    testsupport::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("bad.kmap.gz", c.bytes);
        const Parsed p = parse(file);
        EXPECT_EQ(keys(p.keymap), c.keys);
        EXPECT_EQ(p.result, !c.keys.empty());
        EXPECT_EQ(p.warnings, std::vector<std::string>{"Warning: keymap file '" + file + "', line "
                                                      + std::to_string(c.lines)
                                                      + ": could not decompress keymap file"});
    }
}

// A compressed command-line input converts to the bytes its plain twin
// gives; its warnings name the file as given.
TEST(GzipInput, KeyconvReadsCompressedInput)
{
    testsupport::TempDir dir;
    const std::string keymap = "keymaps 0-1\nkeycode 30 = a A\nkeycode 31 = nosuchsymbol\n"
                               "compose '`' 'a' to 224\n";
    const std::string plain = dir.write("de.kmap", keymap);
    const std::string packed = dir.write("de.kmap.gz", gzip(keymap));
    const testsupport::RunResult p = testsupport::runKeyconv({plain, dir.file("p.zmap")});
    const testsupport::RunResult z = testsupport::runKeyconv({packed, dir.file("z.zmap")});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(z.status, 0);
    EXPECT_EQ(testsupport::readFile(dir.file("z.zmap")), testsupport::readFile(dir.file("p.zmap")));
    EXPECT_NE(z.err.find("Warning: keymap file '" + packed
                         + "', line 3: symbol could not be parsed: nosuchsymbol\n"),
              std::string::npos)
        << z.err;

    // A corrupt input that defines nothing fails like an empty one.
    const std::string broken = dir.write("broken.kmap.gz", "\x1f\x8b\x08");
    const testsupport::RunResult b = testsupport::runKeyconv({broken, dir.file("b.zmap")});
    EXPECT_EQ(b.status, 4);
    EXPECT_NE(b.err.find("Warning: keymap file '" + broken
                         + "', line 0: could not decompress keymap file\n"),
              std::string::npos)
        << b.err;
}

// The include search tries "<candidate>.gz" when a candidate does not open,
// before it moves on to the next directory. Each file that could be found
// defines key 30 with its own character, so the record tells which was read.
TEST(GzipInclude, SearchOrder)
{
    const struct {
        const char *name;
        std::string include_line;
        std::vector<std::pair<std::string, char>> files; // path below the test directory, character
        char read;                                       // 0: none found
        std::string found;                               // path named in warnings
    } cases[] = {
        {"compressed only", "include \"base\"", {{"layouts/base.inc.gz", 'b'}}, 'b',
         "layouts/base.inc.gz"},
        {"plain beats compressed in one directory", "include \"base\"",
         {{"layouts/base.inc", 'p'}, {"layouts/base.inc.gz", 'z'}}, 'p', "layouts/base.inc"},
        {"compressed here beats plain in include", "include \"base\"",
         {{"layouts/base.inc.gz", 'z'}, {"include/base.inc", 'p'}}, 'z', "layouts/base.inc.gz"},
        {"compressed in include", "include \"base\"", {{"include/base.inc.gz", 'i'}}, 'i',
         "include/base.inc.gz"},
        {"kmap name", "include \"other.kmap\"", {{"layouts/other.kmap.gz", 'k'}}, 'k',
         "layouts/other.kmap.gz"},
        {"gz is not stripped", "include \"base.inc.gz\"", {{"layouts/base.inc.gz", 'z'}}, 0, ""},
        {"nothing", "include \"base\"", {{"layouts/base.gz", 'x'}}, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        for (const auto &[path, ch] : c.files) {
            const std::string text = std::string("keycode 30 = ") + ch + "\nkeycode 31 = nosuch\n";
            dir.write(path, path.ends_with(".gz") ? gzip(text) : text);
        }
        const std::string main = dir.write("layouts/main.kmap", c.include_line + "\nkeycode 2 = one\n");
        const Parsed p = parse(main);
        if (c.read) {
            ASSERT_EQ(p.keymap.size(), 17u); // key 2, and key 30 in 16 modifier sets
            EXPECT_EQ(p.keymap[1].unicode, static_cast<uint16_t>(c.read));
            EXPECT_EQ(p.warnings, std::vector<std::string>{"Warning: keymap file '" + dir.file(c.found)
                                                          + "', line 2: symbol could not be parsed: nosuch"});
        } else {
            EXPECT_EQ(p.keymap.size(), 1u);
            EXPECT_EQ(p.warnings, std::vector<std::string>{"Warning: keymap file '" + main
                                                          + "', line 1: could not locate keymap include"});
        }
    }
}

// A corrupt compressed include: its good lines count, its fault is warned
// about under its own name, and the including file reads on.
TEST(GzipInclude, CorruptInclude)
{
    testsupport::TempDir dir;
    const std::string packed = gzip("keycode 30 = a b\nkeycode 31 = s S\n");
    const std::string inc = dir.write("layouts/base.inc.gz", packed.substr(0, packed.size() - 4));
    const std::string main = dir.write("layouts/main.kmap", "include \"base\"\nkeycode 2 = one\n");
    const Parsed p = parse(main);
    EXPECT_TRUE(p.result);
    EXPECT_EQ(keys(p.keymap), (std::vector<std::string>{"2/0/49", "30/0/97", "30/1/98", "31/0/115",
                                                        "31/1/83"}));
    EXPECT_EQ(p.warnings, std::vector<std::string>{"Warning: keymap file '" + inc
                                                  + "', line 2: could not decompress keymap file"});
}

// A UTF-8 byte-order mark at the very start of a file is skipped before the
// first line is tokenized; anywhere else the bytes stay as they are.
TEST(ByteOrderMark, SkippedAtTheStartOnly)
{
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char *name;
        std::string text;
        std::vector<std::string> keys;
    } cases[] = {
        {"before keymaps", bom + "keymaps 2-3\nkeycode 30 = a b\n", {"30/2/97", "30/3/98"}},
        {"before a keycode line", bom + "keycode 30 = a b\n", {"30/0/97", "30/1/98"}},
        {"before a comment", bom + "# keycode 31 = x y\nkeycode 30 = a b\n", {"30/0/97", "30/1/98"}},
        {"on a line of its own", bom + "\nkeymaps 2-3\nkeycode 30 = a b\n", {"30/2/97", "30/3/98"}},
        // Only one mark is skipped: a second one glues to "keymaps" as before.
        {"twice", bom + bom + "keymaps 2-3\nkeycode 30 = a b\n", {"30/0/97", "30/1/98"}},
        {"on the second line", "keycode 30 = a b\n" + bom + "keycode 31 = s S\n", {"30/0/97", "30/1/98"}},
        {"inside the first line", "keycode 30 = a " + bom + "b\n", {"30/0/97"}},
    };
    testsupport::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed plain = parse(dir.write("bom.kmap", c.text));
        EXPECT_EQ(keys(plain.keymap), c.keys);
        const Parsed packed = parse(dir.write("bom.kmap.gz", gzip(c.text)));
        EXPECT_EQ(keys(packed.keymap), c.keys);
    }
}

TEST(ByteOrderMark, InAnIncludedFile)
{
    testsupport::TempDir dir;
    dir.write("layouts/base.inc", "\xEF\xBB\xBFkeymaps 2-3\nkeycode 31 = s t\n");
    const Parsed p = parse(dir.write("layouts/main.kmap", "keymaps 0-1\ninclude \"base\"\n"
                                                          "keycode 32 = d D\n"));
    EXPECT_EQ(p.warnings, std::vector<std::string>{});
    // The include's keymaps line took effect for key 31 (sets 2 and 3) and
    // not beyond the include (key 32 in sets 0 and 1).
    std::vector<std::string> k = keys(p.keymap);
    EXPECT_NE(std::find(k.begin(), k.end(), "31/2/115"), k.end());
    EXPECT_EQ(std::find(k.begin(), k.end(), "31/0/115"), k.end());
    EXPECT_NE(std::find(k.begin(), k.end(), "32/1/68"), k.end());
}

// Debian ships console-data compressed. Every compressed keymap converts to
// the bytes and warnings of its plain twin; only the file names in the
// warnings differ, by their ".gz".
TEST(ConsoleDataCompressed, SameOutcomeAsPlainTwin)
{
    namespace fs = std::filesystem;
    SKIP_WITHOUT_CONSOLE_DATA();
    const std::string compressed = testsupport::consoleDataRoot(true) + "/keymaps";
    const std::string plain = testsupport::consoleDataRoot(false) + "/keymaps";
    auto convert = [](const std::string &file, std::vector<std::string> &warnings,
                      std::string &zmap) {
        Reader reader;
        const bool parsed = reader.read(file);
        warnings = reader.warnings();
        keyconv::MemoryDevice out;
        EXPECT_TRUE(keyconv::writeZmap(out, reader.keymap(), reader.keycompose()));
        zmap = out.bytes();
        return parsed;
    };
    std::size_t compared = 0, with_warnings = 0;
    for (const auto &entry : fs::recursive_directory_iterator(compressed)) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || !path.ends_with(".kmap.gz"))
            continue;
        SCOPED_TRACE(path);
        const std::string twin = plain + path.substr(compressed.size(), path.size() - compressed.size() - 3);
        ASSERT_TRUE(fs::is_regular_file(twin));
        std::vector<std::string> zw, pw;
        std::string zz, pz;
        EXPECT_EQ(convert(path, zw, zz), convert(twin, pw, pz));
        EXPECT_EQ(zz, pz);
        // Same warnings once the compressed tree's names read as the plain ones.
        for (std::string &w : zw) {
            const std::string head = "Warning: keymap file '" + compressed;
            ASSERT_EQ(w.rfind(head, 0), 0u) << w;
            w = "Warning: keymap file '" + plain + w.substr(head.size());
            const std::size_t gz = w.find(".gz', line ");
            ASSERT_NE(gz, std::string::npos) << w;
            w.erase(gz, 3);
        }
        EXPECT_EQ(zw, pw);
        ++compared;
        with_warnings += !pw.empty();
    }
    // The package has well over a hundred keymaps, many of them with
    // warnings that name compressed include files.
    EXPECT_GT(compared, 100u);
    EXPECT_GT(with_warnings, 10u);
}
