// SPDX-License-Identifier: MIT
#pragma once
// Debian's console-data package, pinned to the version the golden data was
// made from, for the tests that convert real keymaps; and the golden files.

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace testsupport {

// The value of an environment variable, empty when unset.
std::string environment(const char *name);

// Where fetched packages are kept: $KEYCONV_CACHE_DIR, or .cache in the source tree.
std::string cacheDir();

// The unpacked package, plain or as shipped (gzip-compressed): its keymaps
// are below <root>/keymaps.
std::string consoleDataRoot(bool compressed = false);

// Fetches the pinned package into the cache unless it is there. nullopt when
// it is there; otherwise why not.
std::optional<std::string> consoleDataMissing();

// A file of test/golden, and whether golden files are to be rewritten from
// this build (KEYCONV_REGENERATE_GOLDEN=1) instead of compared.
std::string goldenPath(const std::string &name);
bool regenerateGolden();

} // namespace testsupport

// Skips the test where the package cannot be had, or fails it when
// KEYCONV_REQUIRE_CONSOLE_DATA=1 asks for the package.
#define SKIP_WITHOUT_CONSOLE_DATA()                                                              \
    do {                                                                                          \
        if (const auto why_missing = testsupport::consoleDataMissing()) {                         \
            if (testsupport::environment("KEYCONV_REQUIRE_CONSOLE_DATA") == "1")                 \
                FAIL() << *why_missing << ", and KEYCONV_REQUIRE_CONSOLE_DATA=1 requires it";     \
            GTEST_SKIP() << *why_missing;                                                         \
        }                                                                                         \
    } while (0)
