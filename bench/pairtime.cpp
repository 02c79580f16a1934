// SPDX-License-Identifier: MIT
// pairtime: times two commands in pairs, alternating which one runs first, so
// that a drift of the machine (frequency, cache, other load) falls on both
// alike. Each run is one process started with posix_spawn and reaped with
// wait4, timed from just before the spawn to just after the reaping.
//
//   pairtime RUNS LABEL_A OUT_A CMD_A... -- LABEL_B OUT_B CMD_B...
//
// OUT is the file that the command's standard output goes to ("-" for
// /dev/null); standard input and standard error are /dev/null. Five untimed
// runs of each command come first. Prints one line of tab-separated fields:
//   LABEL_A LABEL_B median_ms_A median_ms_B median_ratio faults_A faults_B maxrss_kb_A maxrss_kb_B
// where median_ratio is the median of the per-pair ratios A/B, faults the
// median minor page faults and maxrss the largest resident set of any run.
// Exits 1 when a run does not end with status 0.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Side {
    std::string label;
    std::string out;
    std::vector<char *> argv;
};

struct Sample {
    double ms = 0;
    long faults = 0;
    long maxrss_kb = 0;
};

double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

bool runOnce(const Side &side, Sample &sample)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char *out = side.out == "-" ? "/dev/null" : side.out.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = now();
    const int rc = posix_spawn(&pid, side.argv[0], &actions, nullptr, side.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "pairtime: cannot run %s: %s\n", side.argv[0], std::strerror(rc));
        return false;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return false;
    }
    sample.ms = now() - start;
    sample.faults = usage.ru_minflt + usage.ru_majflt;
    sample.maxrss_kb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "pairtime: %s failed\n", side.label.c_str());
        return false;
    }
    return true;
}

template <typename T> T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto sep = std::find(args.begin(), args.end(), "--");
    if (args.size() < 8 || sep == args.end() || sep - args.begin() < 4 || args.end() - sep < 4) {
        std::fprintf(stderr, "usage: pairtime RUNS LABEL_A OUT_A CMD_A... -- LABEL_B OUT_B CMD_B...\n");
        return 2;
    }
    const int runs = std::atoi(args[0].c_str());
    Side sides[2];
    const std::size_t split = static_cast<std::size_t>(sep - args.begin());
    const std::size_t bounds[2][2] = {{1, split}, {split + 1, args.size()}};
    for (int s = 0; s < 2; ++s) {
        sides[s].label = argv[1 + bounds[s][0]];
        sides[s].out = argv[1 + bounds[s][0] + 1];
        for (std::size_t i = bounds[s][0] + 2; i < bounds[s][1]; ++i)
            sides[s].argv.push_back(argv[1 + i]);
        sides[s].argv.push_back(nullptr);
    }
    Sample sample;
    for (int i = 0; i < 5; ++i)
        for (const Side &side : sides)
            if (!runOnce(side, sample))
                return 1;
    std::vector<double> ms[2], ratio;
    std::vector<long> faults[2];
    long maxrss[2] = {0, 0};
    for (int i = 0; i < runs; ++i) {
        Sample pair[2];
        // Even pairs run A first, odd pairs B first.
        for (int k = 0; k < 2; ++k) {
            const int s = (i % 2 == 0) ? k : 1 - k;
            if (!runOnce(sides[s], pair[s]))
                return 1;
        }
        for (int s = 0; s < 2; ++s) {
            ms[s].push_back(pair[s].ms);
            faults[s].push_back(pair[s].faults);
            maxrss[s] = std::max(maxrss[s], pair[s].maxrss_kb);
        }
        ratio.push_back(pair[0].ms / pair[1].ms);
    }
    std::printf("%s\t%s\t%.3f\t%.3f\t%.3f\t%ld\t%ld\t%ld\t%ld\n", sides[0].label.c_str(),
                sides[1].label.c_str(), median(ms[0]), median(ms[1]), median(ratio),
                median(faults[0]), median(faults[1]), maxrss[0], maxrss[1]);
    return 0;
}
