// SPDX-License-Identifier: MIT
// xkb2zmap running out of memory at any point of a run. This program
// replaces the global allocation functions: once armed, every allocation
// from the n-th on fails in this process (the child process that a run
// starts for the compiler is disarmed: its own running out of memory is
// the hostile tests' subject). A run is made for n = 1, 2, ... until one
// gets through; each must end with status 4 (before writing) or 5 (while
// writing) and its message, keep an existing output byte for byte, remove
// one it created, and leave no temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <pthread.h>
#include <string>
#include <vector>

#include "driver.h"
#include "support/failing_allocation.h"
#include "support/run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::listing;
using testsupport::readFile;
using testsupport::TempDir;

const std::string Previous = "previous output: must survive a failed run\n";
const std::string FixtureDir = std::string(KEYCONV_TEST_DATA) + "/xkb";

struct Outcome {
    int status;
    std::string err;
    bool failed; // an allocation failed in this process during the run
};

Outcome runFailingFrom(long n, const std::vector<std::string> &args)
{
    Outcome o{-1, {}, false};
    // The streams write into memory made before the run.
    std::string err;
    err.reserve(1 << 16);
    const xkb2zmap::Streams streams{[](std::string_view) { return true; },
                                    [&err](std::string_view text) {
                                        if (err.size() + text.size() <= err.capacity())
                                            err += text;
                                    }};
    testsupport::g_allocation_failed = false;
    testsupport::g_allocations_left = n - 1;
    try {
        o.status = xkb2zmap::runXkb2zmap(args, streams);
    } catch (...) {
        o.status = -2;
    }
    testsupport::g_allocations_left = -1;
    o.failed = testsupport::g_allocation_failed;
    o.err = err;
    return o;
}

struct Case {
    const char *name;
    bool header;
    bool existing; // the output exists before the run
};

class XkbOutOfMemory : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        ::pthread_atfork(nullptr, nullptr, [] { testsupport::g_allocations_left = -1; });
    }
};

TEST_P(XkbOutOfMemory, EveryAllocationFailingEndsTheRunCleanly)
{
    const bool existing = GetParam().existing;
    TempDir dir;
    const std::string out = dir.file("out.zmap");
    const std::string keymap = FixtureDir + "/small.xkb";
    const std::string compose = dir.write("Compose", "<dead_acute> <a> : \"\xc3\xa1\"\n");
    std::vector<std::string> args = {"xkb2zmap", "--xkb-root", FixtureDir, "--compose", compose,
                                     "--keymap", keymap, "small", out};
    if (GetParam().header)
        args.push_back("--header");
    const std::string failed_compile = "Could not compile keymap '" + keymap + "': out of memory.\n";

    std::vector<int> statuses;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocations failing from number " + std::to_string(n));
        if (existing)
            dir.write("out.zmap", Previous);
        else
            fs::remove(out);
        const auto before = listing(dir.path());
        const Outcome r = runFailingFrom(n, args);
        if (!r.failed && r.status == 0) {
            EXPECT_NE(readFile(out), Previous);
            break;
        }
        statuses.push_back(r.status);
        switch (r.status) {
        case 4: {
            // The closing line, naming the keymap once the command line is
            // read; warnings may come before it.
            const std::size_t at = r.err.rfind(failed_compile);
            EXPECT_TRUE((at != std::string::npos && at + failed_compile.size() == r.err.size())
                        || r.err == "xkb2zmap: out of memory\n")
                << r.err;
            break;
        }
        case 5:
            EXPECT_NE(r.err.find("Generating the zmap failed.\n"), std::string::npos) << r.err;
            break;
        default:
            ADD_FAILURE() << "status " << r.status << ": " << r.err;
        }
        if (existing) {
            EXPECT_EQ(readFile(out), Previous);
        }
        EXPECT_EQ(listing(dir.path()), before) << "a new output is removed, no temporary stays";
        if (::testing::Test::HasFailure())
            break;
    }
    // The writers allocate nothing that this program counts, so status 5
    // (writing failed) does not come up here.
    EXPECT_GT(std::count(statuses.begin(), statuses.end(), 4), 0) << "no run ran out of memory";
}

INSTANTIATE_TEST_SUITE_P(Cases, XkbOutOfMemory,
                         ::testing::Values(Case{"NewZmap", false, false}, Case{"ExistingZmap", false, true},
                                           Case{"NewHeader", true, false}, Case{"ExistingHeader", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
