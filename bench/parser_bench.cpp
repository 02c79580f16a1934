// SPDX-License-Identifier: MIT
// Throughput of the reader's steps on realistic keymap text: the tokenizer,
// the symbol resolver, and whole parseKmap calls; and the cost of growing the
// mapping table, which must stay linear in the number of records.
//
// The realistic text is every keymap and include file of Debian's console-data
// i386 tree (fetched by test/consoledata/fetch.sh) run together, with the
// include lines taken out so that it is read alone; without that cache it is
// the example layout and its include, repeated. Set KEYCONV_CONSOLE_DATA in
// the environment to use another keymaps tree. Whole runs of the program are
// measured by the scripts beside this file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "model/mappingtable.h"
#include "reader/keymapreader.h"
#include "reader/tokenizer.h"
#include "symbols/resolver.h"

namespace {

namespace fs = std::filesystem;
using keyconv::InputFile;
using keyconv::tokenize;

std::string readWhole(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path consoleData()
{
    if (const char *env = std::getenv("KEYCONV_CONSOLE_DATA"))
        return env;
    return KEYCONV_CONSOLE_DATA;
}

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::size_t len = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.emplace_back(text.substr(0, len));
        text.remove_prefix(len);
    }
    return lines;
}

// The realistic text, its lines, and a file that holds it.
struct Corpus {
    std::string origin;
    std::string text;
    std::vector<std::string> lines;
    std::string file;

    Corpus()
    {
        std::vector<fs::path> files;
        const fs::path tree = consoleData() / "i386";
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(tree, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const auto ext = it->path().extension();
            if (it->is_regular_file() && (ext == ".kmap" || ext == ".inc"))
                files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        if (!files.empty()) {
            origin = tree.string();
        } else {
            origin = "examples/ (no console-data cache)";
            for (int i = 0; i < 50; ++i) {
                files.push_back(fs::path(KEYCONV_SOURCE_DIR) / "examples/layouts/example.kmap");
                files.push_back(fs::path(KEYCONV_SOURCE_DIR) / "examples/include/qwerty-base.inc");
            }
        }
        for (const auto &f : files) {
            for (std::string &line : splitLines(readWhole(f))) {
                const auto tokens = tokenize(line);
                if (!tokens.empty() && tokens.front() == "include")
                    continue;
                if (line.back() != '\n')
                    line += '\n';
                text += line;
                lines.push_back(std::move(line));
            }
        }
        file = (fs::temp_directory_path() / ("keyconv-bench-" + std::to_string(::getpid()) + ".kmap"))
                   .string();
        std::ofstream(file, std::ios::binary) << text;
    }
    ~Corpus() { ::unlink(file.c_str()); }
    Corpus(const Corpus &) = delete;
    Corpus &operator=(const Corpus &) = delete;
};

const Corpus &corpus()
{
    static const Corpus c;
    return c;
}

// The symbol tokens of the corpus's keycode lines.
const std::vector<std::string> &symbols()
{
    static const std::vector<std::string> syms = [] {
        std::vector<std::string> out;
        for (const auto &line : corpus().lines) {
            const auto tokens = tokenize(line);
            const auto kc = std::find(tokens.begin(), tokens.end(), "keycode");
            if (kc == tokens.end() || tokens.end() - kc < 4 || kc[2] != "=")
                continue;
            out.insert(out.end(), kc + 3, tokens.end());
        }
        return out;
    }();
    return syms;
}

void setRates(benchmark::State &state, std::size_t bytes, std::size_t items, const char *what)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters[what] = benchmark::Counter(static_cast<double>(state.iterations() * items),
                                              benchmark::Counter::kIsRate);
}

void BM_Tokenize(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state) {
        for (const auto &line : c.lines)
            benchmark::DoNotOptimize(tokenize(line));
    }
    setRates(state, c.text.size(), c.lines.size(), "lines/s");
    state.SetLabel(c.origin);
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_ParseSymbol(benchmark::State &state)
{
    const auto &syms = symbols();
    std::size_t bytes = 0;
    for (const auto &s : syms)
        bytes += s.size();
    for (auto _ : state) {
        for (const auto &s : syms)
            benchmark::DoNotOptimize(keyconv::resolveSymbol(s));
    }
    setRates(state, bytes, syms.size(), "symbols/s");
}
BENCHMARK(BM_ParseSymbol)->Unit(benchmark::kMillisecond);

// Bytes this process has read with read(2) so far (Linux: /proc/self/io),
// so that the bytes of included files count too.
std::size_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::size_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// One fresh model per file, as a run has; warnings are collected, not printed.
// Counts the bytes of one read of the file and of all it includes, the
// mapping records it leaves in the table, and `lines` when not 0.
void parseFile(benchmark::State &state, const std::string &name, std::size_t lines)
{
    std::size_t bytes = 0;
    std::size_t records = 0;
    std::size_t read_before = 0;
    for (auto _ : state) {
        if (bytes == 0) {
            state.PauseTiming();
            read_before = bytesReadSoFar();
            state.ResumeTiming();
        }
        keyconv::MappingTable keymap;
        std::vector<ZKeyboardMap::Composing> keycompose;
        int32_t count = 0;
        std::vector<std::string> warnings;
        keyconv::KeymapReader reader(keymap, keycompose, count,
                                     keyconv::WarningLog([&warnings](std::string_view line) {
                                         warnings.emplace_back(line);
                                     }));
        InputFile in(name);
        if (!in.open()) {
            state.SkipWithError(("cannot open " + name).c_str());
            return;
        }
        benchmark::DoNotOptimize(reader.read(in));
        records = keymap.size();
        if (bytes == 0) {
            state.PauseTiming();
            bytes = bytesReadSoFar() - read_before;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    if (lines > 0)
        state.counters["lines/s"] = benchmark::Counter(
            static_cast<double>(state.iterations() * lines), benchmark::Counter::kIsRate);
    state.counters["records/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * records), benchmark::Counter::kIsRate);
}

void BM_ParseKmapCorpus(benchmark::State &state)
{
    parseFile(state, corpus().file, corpus().lines.size());
    state.SetLabel(corpus().origin);
}
BENCHMARK(BM_ParseKmapCorpus)->Unit(benchmark::kMillisecond);

// A real keymap as shipped, its includes searched and read from its tree.
// Lines are not counted: those of the includes are not known here.
void BM_ParseKmapDe(benchmark::State &state)
{
    const fs::path de = consoleData() / "i386/qwertz/de.kmap";
    if (!fs::exists(de)) {
        state.SkipWithError("no console-data cache: run test/consoledata/fetch.sh");
        return;
    }
    parseFile(state, de.string(), 0);
}
BENCHMARK(BM_ParseKmapDe)->Unit(benchmark::kMicrosecond);

void BM_ParseKmapExample(benchmark::State &state)
{
    const std::string example = KEYCONV_SOURCE_DIR "/examples/layouts/example.kmap";
    parseFile(state, example, 0);
}
BENCHMARK(BM_ParseKmapExample)->Unit(benchmark::kMicrosecond);

// Stores every modifier set of the first N key codes, as a keycode line with
// all 257 columns does, then defines them all again: the cost must grow with
// N, not N squared.
void BM_UpdateMappingWide(benchmark::State &state)
{
    const auto keys = static_cast<uint16_t>(state.range(0));
    for (auto _ : state) {
        keyconv::MappingTable table;
        for (int pass = 0; pass < 2; ++pass)
            for (uint16_t k = 1; k <= keys; ++k)
                for (unsigned set = 0; set < 256; ++set)
                    table.update({k, 0x61, 0x41, static_cast<uint8_t>(set), 0, 0});
        table.sort();
        benchmark::DoNotOptimize(table.records().data());
    }
    state.SetComplexityN(state.range(0));
    state.counters["records/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * keys * 512), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UpdateMappingWide)
    ->RangeMultiplier(2)
    ->Range(24, 767)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
