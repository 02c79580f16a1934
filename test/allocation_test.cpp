// SPDX-License-Identifier: MIT
// Running out of memory at any point of a run. This program replaces the
// global allocation functions: once armed, every allocation from the n-th on
// fails, as when memory is exhausted. A run is made for n = 1, 2, ... until
// one gets through without a failed allocation; each must end with the
// status and message of the step it was in (opening an input 2, the output 3,
// reading 4, writing 5), keep an existing output byte for byte, remove one it
// created, and leave no temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/driver.h"
#include "support/failing_allocation.h"
#include "support/output_examples.h"
#include "support/run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::listing;
using testsupport::readFile;
using testsupport::TempDir;

const std::string kPrevious = "previous output: must survive a failed run\n";

struct Outcome {
    int status;
    std::string err;
    bool failed; // an allocation failed during the run
};

// Runs the driver in this process with allocations failing from the n-th on,
// standard error going to a file.
Outcome runFailingFrom(long n, const std::vector<std::string> &args, const std::string &err_file)
{
    const int saved = ::dup(2);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(err, 2);
    ::close(err);
    testsupport::g_allocation_failed = false;
    testsupport::g_allocations_left = n - 1;
    int status = -1;
    try {
        status = keyconv::runKeyconv(args);
    } catch (...) {
        status = -2;
    }
    testsupport::g_allocations_left = -1;
    ::dup2(saved, 2);
    ::close(saved);
    return {status, readFile(err_file), testsupport::g_allocation_failed};
}

struct Case {
    const char *name;
    bool header;
    bool existing; // the output exists before the run
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class OutOfMemory : public ::testing::TestWithParam<Case> {};

TEST_P(OutOfMemory, EveryAllocationFailingEndsTheRunCleanly)
{
    const Case &c = GetParam();
    TempDir dir;
    TempDir errors;
    const std::string kmap = dir.write("example.kmap", examples::kExampleKmap);
    const std::string out = dir.file("out.zmap");
    std::vector<std::string> args = {"keyconv"};
    if (c.header)
        args.push_back("--header");
    args.insert(args.end(), {kmap, out});
    const std::string expected = c.header ? examples::kExampleHeader : examples::kExampleZmap;

    std::vector<int> statuses;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocations failing from number " + std::to_string(n));
        if (c.existing)
            dir.write("out.zmap", kPrevious);
        else
            fs::remove(out);
        const auto before = listing(dir.path());
        const Outcome r = runFailingFrom(n, args, errors.file("err"));
        if (!r.failed) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readFile(out), expected);
            break;
        }
        statuses.push_back(r.status);
        switch (r.status) {
        case 2:
            EXPECT_EQ(r.err, "Could not read from '" + kmap + "'.\n");
            break;
        case 3:
            EXPECT_EQ(r.err, "Could not write to '" + out + "'.\n");
            break;
        case 4:
            EXPECT_EQ(r.err, "Parsing kmap '" + kmap + "' failed.\n");
            break;
        case 5:
            EXPECT_EQ(r.err, "Generating the zmap failed.\n");
            break;
        default:
            ADD_FAILURE() << "status " << r.status << ": " << r.err;
        }
        if (c.existing) {
            EXPECT_EQ(readFile(out), kPrevious);
        }
        EXPECT_EQ(listing(dir.path()), before) << "a new output is removed, no temporary stays";
        if (::testing::Test::HasFailure())
            break;
    }
    // Every step was hit.
    for (int status : {2, 3, 4, 5})
        EXPECT_TRUE(std::count(statuses.begin(), statuses.end(), status) > 0)
            << "no run ended with status " << status;
}

INSTANTIATE_TEST_SUITE_P(Cases, OutOfMemory,
                         ::testing::Values(Case{"NewZmap", false, false},
                                           Case{"ExistingZmap", false, true},
                                           Case{"NewHeader", true, false},
                                           Case{"ExistingHeader", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
