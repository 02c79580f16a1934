// SPDX-License-Identifier: MIT
// What running the conversion in a child process costs an ordinary run:
// a fresh process (this program again, started with posix_spawn) does one
// conversion (compile, walk, compose rules) in itself, or in a child of its
// own as xkb2zmap does (fork, limits, the result through a pipe, decoding),
// in alternating pairs. Prints, per layout, the median wall-clock time
// (spawn to reaping) and processor time (the process and its children) of
// each, and their difference.
//
// Usage: xkb2zmap_isolation [RUNS] [LAYOUT...]   (default 200 runs of us and de)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "conversion.h"
#include "inputs.h"
#include "platform/file.h"
#include "steps.h"
#include "xkbdata.h"

extern char **environ;

namespace {

double childrenCpuSeconds()
{
    struct rusage u = {};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One conversion of `name`, in this process or in a child: the exit status.
int convertOnce(bool isolated, const std::string &name)
{
    // The Compose file a default run reads.
    const auto file = xkb2zmap::composeFileForLocale(xkb2zmap::systemLocaleDir(), "C.UTF-8");
    std::string text;
    if (file) {
        const keyconv::FileDescriptor fd = keyconv::openForReading(*file);
        xkb2zmap::readBounded(fd.get(), xkb2zmap::InputSizeLimit, text);
    }
    const xkb2zmap::ComposeInput compose(text, file.value_or(""), "C.UTF-8", false);
    const auto parsed = xkb2zmap::parseLayoutName(name);
    if (!parsed)
        return 1;
    xkb2zmap::Job job;
    job.root = xkb2zmap::systemXkbRoot();
    job.display = name;
    job.names = {"pc105", parsed->layout, parsed->variant, ""};
    job.compose = file ? &compose : nullptr;
    const auto c = isolated ? xkb2zmap::convertIsolated(job, "Could not compile", 30) : xkb2zmap::convertLayout(job);
    return c.status == xkb2zmap::StatusOk ? 0 : 1;
}

struct Sample {
    double wall;
    double cpu;
};

// Runs this program once with `args`; nullopt when it failed.
std::optional<Sample> spawnOnce(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const double cpu = childrenCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return Sample{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000,
                  (childrenCpuSeconds() - cpu) * 1000};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--once")
        return convertOnce(std::string(argv[2]) == "child", argv[3]);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    std::vector<std::string> layouts(argv + std::min(argc, 2), argv + argc);
    if (layouts.empty())
        layouts = {"us", "de"};

    std::printf("| Layout | Runs | In process, wall [ms] | In a child, wall [ms] | Difference [ms] "
                "| In process, CPU [ms] | In a child, CPU [ms] | Difference [ms] |\n");
    std::printf("|:---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const std::string &name : layouts) {
        std::vector<double> wall[2], cpu[2];
        for (int i = 0; i < runs; ++i) {
            // Alternate which goes first, so that a drift of the machine
            // falls on both alike.
            for (int k = 0; k < 2; ++k) {
                const int which = (i + k) % 2;
                const auto s = spawnOnce({argv[0], "--once", which ? "child" : "process", name});
                if (!s) {
                    std::fprintf(stderr, "xkb2zmap_isolation: %s does not convert\n", name.c_str());
                    return 1;
                }
                wall[which].push_back(s->wall);
                cpu[which].push_back(s->cpu);
            }
        }
        const double w0 = median(wall[0]), w1 = median(wall[1]), c0 = median(cpu[0]), c1 = median(cpu[1]);
        std::printf("| %s | %d | %.2f | %.2f | %+.2f | %.1f | %.1f | %+.1f |\n", name.c_str(), runs, w0, w1,
                    w1 - w0, c0, c1, c1 - c0);
    }
    return 0;
}
