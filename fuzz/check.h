// SPDX-License-Identifier: MIT
#pragma once
// Invariant checks for the fuzz targets. They must stop the process even in
// builds with NDEBUG, so that the fuzzer (or the replay test) sees a failure.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                          \
    do {                                                                                          \
        if (!(cond)) {                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);        \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)
