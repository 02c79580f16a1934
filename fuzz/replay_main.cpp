// SPDX-License-Identifier: MIT
// Runs a fuzz target once on every file named on the command line, or found
// directly inside a directory named there. Lets every build (not only a
// libFuzzer one) replay the seed corpus and the inputs that once failed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size);

namespace {

bool replayFile(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", p.c_str());
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::size_t count = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> files;
            // Dot files (.gitkeep) only keep empty directories in the repository.
            for (const auto &entry : std::filesystem::directory_iterator(arg, ec))
                if (entry.is_regular_file(ec) && entry.path().filename().string()[0] != '.')
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto &f : files) {
                ok = replayFile(f) && ok;
                ++count;
            }
        } else {
            ok = replayFile(arg) && ok;
            ++count;
        }
    }
    std::printf("replayed %zu input(s)\n", count);
    return ok && count > 0 ? 0 : 1;
}
